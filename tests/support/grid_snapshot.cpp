/*
 * Copies the grid held in the engine's globals into plain vectors and compares two such copies,
 * returning the first mismatch as a sentence. A round trip starts with buildChannelCase,
 * optionally followed by addGridRecords, and takes a snapshot. restartChannelCase then clears the
 * engine so that a file can be read into it, and a second snapshot goes to gridDifference with the
 * first. The engine holds one grid at a time, so the first snapshot must be taken before the
 * restart.
 */
#include "tests/support/grid_snapshot.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <type_traits>

#include "engine/grid/bed_columns.h"
#include "engine/grid/grid.h"
#include "engine/grid/metric.h"
#include "engine/setup/arrays.h"
#include "engine/setup/control_reader.h"
#include "engine/state/block_connections.h"
#include "engine/state/blocks.h"
#include "engine/state/control_params.h"
#include "engine/state/discharge_groups.h"
#include "engine/setup/run/engine_state.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/scalar_sources.h"
#include "engine/state/structured_grid.h"

namespace fs = std::filesystem;

// 2.0 / 3 becomes 0.666667. Rounding a value that was already rounded this way changes nothing, so
// the grid before writing and the grid after reading give equal numbers.
double printed(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%lf", value);
    return std::strtod(text, nullptr);
}

GridSnapshot takeGridSnapshot() {
    GridSnapshot s;
    for (int p = 1; p <= NoPoints; ++p)
        s.points.push_back({printed(PointX[p]), printed(PointY[p]), printed(PointZ[p])});
    // The order fixes what a position in a reported row means: 0..7 are the corner points, 8..13
    // the faces and 14..19 the neighbour cells, the last two sets in the order s, e, n, w, b, t.
    int* const* cellTables[20] = {&Cpoint1, &Cpoint2, &Cpoint3, &Cpoint4, &Cpoint5, &Cpoint6, &Cpoint7,
                                  &Cpoint8, &Csurfs,  &Csurfe,  &Csurfn,  &Csurfw,  &Csurfb,  &Csurft,
                                  &Ccells,  &Ccelle,  &Ccelln,  &Ccellw,  &Ccellb,  &Ccellt};
    for (int c = 1; c <= NoCellsWritten; ++c) {
        std::array<int, 20> row;
        for (int k = 0; k < 20; ++k) row[k] = (*cellTables[k])[c];
        s.cells.push_back(row);
    }
    for (int f = 1; f <= NoSurfacesWritten; ++f)
        s.faces.push_back({Fpoint1[f], Fpoint2[f], Fpoint3[f], Fpoint4[f], Fcell1[f], Fcell2[f]});
    for (int b = 1; b <= NoBlocksWritten; ++b) {
        const GridBlock& k = Blocks[b];
        // Integers are widened to double so that one array holds the whole record; only the two
        // real fields at the end need rounding.
        s.blocks.push_back({double(k.ifirst), double(k.ilast), double(k.jfirst), double(k.jlast), double(k.level),
                            double(k.bedFromGeodata), double(k.nLevels), double(k.creationFlag1),
                            double(k.creationFlag2), double(k.referenceBlock), double(k.cellstart),
                            double(k.cellend), double(k.firstsurface), double(k.lastsurface), double(k.firstpoint),
                            double(k.lastpoint), double(k.auxKind), printed(k.thickness), printed(k.topLevel)});
    }
    // Connections are stored from index 0, unlike the points, cells, faces, blocks and pairs,
    // which start at 1.
    for (int n = 0; n < NoConnectionsWritten; ++n) {
        const BlockConnection& c = BlockConnections[n];
        s.connections.push_back({c.iA, c.iB, c.jA, c.jB});
    }
    for (int p = 1; p <= NoSurfacePairsWritten; ++p) s.pairs.push_back({SurfacePairs[p][0], SurfacePairs[p][1]});
    // Comes before the loop because the loop reads the groups' surf, x and y lists.
    requireDischargeGroupLists();
    // Group g lands at index g - 1 of the snapshot, which is why gridDifference adds 1 when it
    // names a group.
    for (int g = 1; g < DischargeGroupCount; ++g) {
        const DischargeGroup& d = DischargeGroups[g];
        GridSnapshot::Group group;
        group.head = {double(d.type),   double(d.zeroGradient), double(d.reserved1),  double(d.lowLevel),
                      double(d.topLevel), double(d.surfno),     double(d.xyno),       printed(d.discharge),
                      printed(d.reserved2)};
        group.faces.assign(d.surf, d.surf + d.surfno);
        for (int n = 0; n < d.xyno; ++n) group.points.push_back({printed(d.x[n]), printed(d.y[n])});
        s.groups.push_back(group);
    }
    // Unused records are kept as well, so the index in the snapshot is the record number and a
    // record restored in the wrong place shows up.
    for (const ScalarSource& r : ScalarSources)
        s.sources.push_back({r.scalar, r.count, printed(r.amount), std::vector<int>(r.cell, r.cell + r.count)});
    // A grid point on a line shared by two blocks is listed once for each of them. The bottom cell
    // number is stored as a real in zval and is cut back to an integer.
    for (int b = 1; b <= NoBlocksWritten; ++b) {
        const GridBlock& k = Blocks[b];
        for (int i = k.ifirst - 1; i <= k.ilast; ++i)
            for (int j = k.jfirst - 1; j <= k.jlast; ++j)
                s.columns.push_back({double(i), double(j), double(int(zval[i][j][0])), printed(zval[i][j][1]),
                                     printed(zval[i][j][znumber]), printed(xval[i][j]), printed(yval[i][j])});
    }
    // A row has 25 numbers: five for the cell itself, then five for each of four donors (number,
    // weight, three direction components). Donor d starts at position 5 + 5 * d.
    for (int e = 1; e <= NoListedCells; ++e) {
        std::vector<double> v = {double(ListedReserved[e]), double(ListedFace[e]), double(ListedCell[e]),
                                 double(ListedBlock[e]), printed(ListedFlux[e])};
        for (int d = 0; d < 4; ++d) {
            v.push_back(ListedDonor[e][d]);
            v.push_back(printed(ListedWeight[e][d]));
            for (int x = 0; x < 3; ++x) v.push_back(printed(ListedDirection[e][d][x]));
        }
        s.listed.push_back(v);
    }
    return s;
}

namespace {

// Handles both plain numbers, as in a group's face list, and rows of numbers. The choice is made
// at compile time, since a number cannot be looped over.
template <class T>
std::string describe(const T& row) {
    std::ostringstream out;
    if constexpr (std::is_arithmetic_v<T>) {
        out << row;
        return out.str();
    } else {
    out << "(";
    bool first = true;
    for (const auto& v : row) {
        out << (first ? "" : " ") << v;
        first = false;
    }
    out << ")";
    return out.str();
    }
}

// Sizes are compared first, so the loop can index both lists. Entry numbers in the message count
// from 0: "points entry 0" is point 1 of the engine.
template <class List>
std::string listDifference(const char* what, const List& expected, const List& actual) {
    if (expected.size() != actual.size()) {
        std::ostringstream out;
        out << what << ": " << actual.size() << " entries, expected " << expected.size();
        return out.str();
    }
    for (std::size_t n = 0; n < expected.size(); ++n)
        if (!(expected[n] == actual[n]))
            return std::string(what) + " entry " + std::to_string(n) + ": " + describe(actual[n]) + ", expected " +
                   describe(expected[n]);
    return "";
}

}  // namespace

// Tables are checked in a fixed order and the first difference ends the comparison, so a mismatch
// in the points hides a later one in the faces.
std::string gridDifference(const GridSnapshot& e, const GridSnapshot& a, const SnapshotParts& parts) {
    const std::string always[] = {listDifference("points", e.points, a.points),
                                  listDifference("cells", e.cells, a.cells),
                                  listDifference("faces", e.faces, a.faces),
                                  listDifference("blocks", e.blocks, a.blocks),
                                  listDifference("connections", e.connections, a.connections),
                                  listDifference("column table", e.columns, a.columns)};
    for (const std::string& d : always)
        if (!d.empty()) return d;
    if (parts.pairs)
        if (std::string d = listDifference("face pairs", e.pairs, a.pairs); !d.empty()) return d;
    if (parts.listed)
        if (std::string d = listDifference("listed cells", e.listed, a.listed); !d.empty()) return d;
    // Snapshots made by takeGridSnapshot hold the same number of groups, so stopping at the
    // shorter list leaves none out.
    for (std::size_t g = 0; g < e.groups.size() && g < a.groups.size(); ++g) {
        const std::string name = "group " + std::to_string(g + 1);
        if (!(e.groups[g].head == a.groups[g].head))
            return name + " first line " + describe(a.groups[g].head) + ", expected " + describe(e.groups[g].head);
        std::vector<int> expectedFaces = e.groups[g].faces, actualFaces = a.groups[g].faces;
        // Sorting works on copies and leaves the snapshots as they were. A face listed twice still
        // has to appear twice on the other side.
        if (!parts.groupFaceOrder) {
            std::sort(expectedFaces.begin(), expectedFaces.end());
            std::sort(actualFaces.begin(), actualFaces.end());
        }
        if (std::string d = listDifference((name + " faces").c_str(), expectedFaces, actualFaces); !d.empty())
            return d;
        if (parts.groupPoints)
            if (std::string d = listDifference((name + " points").c_str(), e.groups[g].points, a.groups[g].points);
                !d.empty())
                return d;
    }
    for (std::size_t r = 0; r < e.sources.size() && r < a.sources.size(); ++r) {
        const auto& x = e.sources[r];
        const auto& y = a.sources[r];
        if (x.scalar != y.scalar || x.count != y.count || x.amount != y.amount || x.cells != y.cells)
            return "scalar source " + std::to_string(r) + " differs";
    }
    return "";
}

// The reading calls take no path, so `dir` must be the current directory. Files are copied without
// descending into subdirectories, and the extra lines go at the end of the copied control file,
// before kread reads it.
void buildChannelCase(const CaseDir& dir, const std::string& extraControl) {
    const fs::path example = fs::path(FLOXA3_SOURCE_DIR) / "tests" / "cases" / "grid_channel";
    for (const auto& entry : fs::directory_iterator(example))
        fs::copy_file(entry.path(), dir.path() / entry.path().filename(), fs::copy_options::overwrite_existing);
    if (!extraControl.empty()) dir.write("control", dir.read("control") + extraControl);
    kread();
    // The order matters from here on: kread supplies the sizes for the arrays, the generator fills
    // those arrays, and metric and BedMake work on the finished grid.
    if (allocateUnstructuredArrays() < 0) throw std::runtime_error("the channel arrays cannot be made");
    readKoosurf();
    if (Unstructure() < 0) throw std::runtime_error("the channel grid cannot be generated");
    if (metric() != 0) throw std::runtime_error("the channel grid has no metrics");
    BedMake();
}

// Copies no files: it relies on the case directory that buildChannelCase filled, and its control
// file still has the extra lines. The counts are cleared by hand because resetEngineState leaves
// the grid counts alone.
void restartChannelCase() {
    resetEngineState();
    NoCells = NoSurfaces = NoPoints = NoSurfacePairs = NoListedCells = 0;
    NoCellsWritten = NoSurfacesWritten = NoBlocksWritten = NoConnectionsWritten = NoSurfacePairsWritten = 0;
    kread();
    if (allocateUnstructuredArrays() < 0) throw std::runtime_error("the channel arrays cannot be made");
}

// Needs a generated grid whose first block is Blocks[1], since the groups are built from that
// block's cells and points.
void addGridRecords() {
    requireDischargeGroupLists();
    const GridBlock& block = Blocks[1];
    // Column i supplies the faces, while `line` is the grid line on its outer side: ifirst - 1 for
    // the west edge (type 1), ilast for the east edge. faceOf picks the cell's face on that edge.
    auto edgeGroup = [&](int g, int i, int type, int (*faceOf)(int), double discharge) {
        DischargeGroup& group = DischargeGroups[g];
        group.type = type;
        group.zeroGradient = type == 1 ? 0 : 1;
        // The reserved fields differ by group (7 and 0.5 for group 1, 14 and 1.0 for group 2), so
        // values swapped between groups are noticed.
        group.reserved1 = 7 * g;
        group.lowLevel = 1;
        group.topLevel = znumber + 1;
        group.discharge = discharge;
        group.reserved2 = 0.5 * g;
        group.surfno = group.xyno = 0;
        const int line = type == 1 ? block.ifirst - 1 : block.ilast;
        for (int j = block.jfirst; j <= block.jlast; ++j) {
            // One point per column, midway between its two corner points on the edge line.
            group.x[group.xyno] = 0.5 * (xval[line][j - 1] + xval[line][j]);
            group.y[group.xyno] = 0.5 * (yval[line][j - 1] + yval[line][j]);
            ++group.xyno;
            // Climbs the column from its bottom cell through the top neighbours until there is
            // none. surfno therefore counts every cell along the edge, while xyno counts columns.
            for (int c = static_cast<int>(zval[i][j][0]); c > 0; c = Ccellt[c]) group.surf[group.surfno++] = faceOf(c);
        }
    };
    edgeGroup(1, block.ifirst, 1, [](int c) { return Csurfw[c]; }, 1500.25);
    edgeGroup(2, block.ilast, 0, [](int c) { return Csurfe[c]; }, 0.0);

    NoConnections = NoConnectionsWritten = 2;
    BlockConnections[0] = {2, 3, 1, 1, 1, 1};
    BlockConnections[1] = {5, 6, 2, 2, 1, 1};

    // Records 0 and 4 are filled with a gap between them, so a reader that closed up the records
    // would give a different snapshot.
    ScalarSources[0] = ScalarSource{1, 3, 2.5, {1, 2, 3}};
    ScalarSources[4] = ScalarSource{2, 1, 0.125, {17}};

    NoSurfacePairs = NoSurfacePairsWritten = 2;
    SurfacePairs[1][0] = 1;
    SurfacePairs[1][1] = 2;
    SurfacePairs[2][0] = 3;
    SurfacePairs[2][1] = 4;

    NoListedCells = 1;
    ListedReserved[1] = 3;
    ListedFace[1] = 5;
    ListedCell[1] = 1;
    ListedBlock[1] = 1;
    ListedFlux[1] = 0.25;
    for (int d = 0; d < 4; ++d) {
        ListedDonor[1][d] = d + 1;
        ListedWeight[1][d] = 0.25;
        // Values run from 0 to 0.625 in steps of 0.125, so six decimals hold them exactly.
        // Components with the same d + x are equal.
        for (int x = 0; x < 3; ++x) ListedDirection[1][d][x] = 0.125 * (d + x);
    }
}
