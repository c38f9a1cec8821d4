// The grid file "unstruc": the sections it shares with the restart file, its
// writer `writeUnstruc` with the side files of grid coordinates, and the
// numbered copies of `writeUnstrucNumbered`. The reader is in
// unstruc_reader.cpp.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "engine/setup/checked_int.h"
#include "engine/setup/numbered_names.h"
#include "engine/platform/c_locale.h"
#include "engine/setup/case_files.h"
#include "engine/setup/checked_file.h"
#include "engine/setup/unstruc_sections.h"
#include "engine/setup/zidido_log.h"
#include "engine/state/block_connections.h"
#include "engine/state/blocks.h"
#include "engine/state/contact.h"
#include "engine/state/control_params.h"
#include "engine/state/discharge_groups.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/run_state.h"
#include "engine/state/scalar_sources.h"
#include "engine/state/structured_grid.h"

namespace grid_file {

namespace {

// Both ends belong to the range, so within(0, 0, n) and within(n, 0, n) hold. The parameters are
// long long so that limits such as G1 + 1 and plain int values go through the same test without
// narrowing.
bool within(long long value, long long low, long long high) { return value >= low && value <= high; }

// Loops over a table never pass its room, whatever count they are given.
int upTo(int count, long long room) { return static_cast<int>(std::max(0LL, std::min<long long>(count, room))); }

// The 20 integers of a cell line, in file order.
struct CellColumn {
    // The address of the global table pointer, not the pointer itself. It is dereferenced at the
    // moment of use, so this constant table stays valid when the grid arrays are allocated or
    // replaced after start-up.
    int** table;
    // Chooses the count the entry is checked against in `referenceLimit`.
    char kind;  // 'p' point, 'f' face, 'c' cell
    const char* name;
};
// The order of the rows is the file format: `writeCellTopology` and `readCellTopology` both walk
// this table. Moving a row changes what existing files mean, and the messages of
// `checkCellReferences` take their wording from the same row.
const CellColumn CellColumns[20] = {
    {&Cpoint1, 'p', "corner 1"}, {&Cpoint2, 'p', "corner 2"}, {&Cpoint3, 'p', "corner 3"},
    {&Cpoint4, 'p', "corner 4"}, {&Cpoint5, 'p', "corner 5"}, {&Cpoint6, 'p', "corner 6"},
    {&Cpoint7, 'p', "corner 7"}, {&Cpoint8, 'p', "corner 8"}, {&Csurfs, 'f', "south face"},
    {&Csurfe, 'f', "east face"}, {&Csurfn, 'f', "north face"}, {&Csurfw, 'f', "west face"},
    {&Csurfb, 'f', "bottom face"}, {&Csurft, 'f', "top face"}, {&Ccells, 'c', "south neighbour"},
    {&Ccelle, 'c', "east neighbour"}, {&Ccelln, 'c', "north neighbour"}, {&Ccellw, 'c', "west neighbour"},
    {&Ccellb, 'c', "cell below"}, {&Ccellt, 'c', "cell above"},
};

// The six integers of a face line.
const CellColumn FaceColumns[6] = {
    {&Fpoint1, 'p', "corner 1"}, {&Fpoint2, 'p', "corner 2"}, {&Fpoint3, 'p', "corner 3"},
    {&Fpoint4, 'p', "corner 4"}, {&Fcell1, 'c', "first cell"},  {&Fcell2, 'c', "second cell"},
};

// The highest number an entry of this kind may hold. Entities are numbered from 1, so the count is
// itself the last valid number: with 500 points, corner 500 is good and 501 is not.
int referenceLimit(char kind, const Counts& counts) {
    return kind == 'p' ? counts.points : kind == 'f' ? counts.faces : counts.cells;
}

const char* referenceNoun(char kind) { return kind == 'p' ? "points" : kind == 'f' ? "faces" : "cells"; }

}  // namespace

// ---- writing ------------------------------------------------------------

// Coordinates and levels keep every digit: rounded to micrometres, the small
// vertical components of a gently sloping grid change by a few tenths of a
// percent, enough to throw a converged flow read back off its balance.
void writePoints(std::FILE* f, int points) {
    // Entry 0 of the arrays is not used for a point, so an array of MaxPoints entries ends at
    // point MaxPoints - 1.
    const int last = upTo(points, MaxPoints - 1);
    // Seventeen significant digits are enough for a double to come back from text bit for bit,
    // which a fixed number of decimals does not give.
    for (int p = 1; p <= last; ++p) std::fprintf(f, "%.17g %.17g %.17g\n", PointX[p], PointY[p], PointZ[p]);
}

// Writes a single cell; the loop over the cells and its limit are in `writeGridBody`.
void writeCellTopology(std::FILE* f, int c) {
    for (const CellColumn& column : CellColumns) std::fprintf(f, "%d ", (*column.table)[c]);
    std::fprintf(f, "\n");
}

void writeFaces(std::FILE* f, int faces) {
    const int last = upTo(faces, MaxFlater - 1);
    for (int s = 1; s <= last; ++s) {
        for (const CellColumn& column : FaceColumns) std::fprintf(f, "%d ", (*column.table)[s]);
        std::fprintf(f, "\n");
    }
}

void writeBlocks(std::FILE* f, int blocks) {
    // Block MaxBlocks is a valid entry here, unlike point MaxPoints. `countsFitTables` accepts a
    // file by the same limit.
    const int last = upTo(blocks, MaxBlocks);
    for (int b = 1; b <= last; ++b) {
        const GridBlock& k = Blocks[b];
        // Seventeen integers, then two reals. The order must stay the same as that of the pointer
        // list in `readBlocks`, since the file carries no field names.
        std::fprintf(f, "%d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %lf %lf\n", k.ifirst, k.ilast, k.jfirst,
                     k.jlast, k.level, k.bedFromGeodata, k.nLevels, k.creationFlag1, k.creationFlag2,
                     k.referenceBlock, k.cellstart, k.cellend, k.firstsurface, k.lastsurface, k.firstpoint,
                     k.lastpoint, k.auxKind, k.thickness, k.topLevel);
    }
}

void writeConnections(std::FILE* f, int connections) {
    // Connections are stored from entry 0, while points, cells, faces and blocks start at 1.
    const int last = upTo(connections, MaxConnections);
    for (int n = 0; n < last; ++n) {
        const BlockConnection& c = BlockConnections[n];
        // The two i indexes come first and the two j indexes after them: a connection of the
        // points (4,7) and (9,2) is the line "4 9 7 2".
        std::fprintf(f, "%d %d %d %d\n", c.iA, c.iB, c.jA, c.jB);
    }
}

void writeSurfacePairs(std::FILE* f, int pairs) {
    // The pair table may be absent, and then no line is written. Pairs are numbered from 1.
    const int last = SurfacePairs ? upTo(pairs, F65_5 - 1) : 0;
    for (int p = 1; p <= last; ++p) std::fprintf(f, "%d %d\n", SurfacePairs[p][0], SurfacePairs[p][1]);
}

void writeDischargeGroups(std::FILE* f, int facesWritten) {
    requireDischargeGroupLists();
    // Group 0 is not written, so the first group in the file is group 1.
    for (int g = 1; g < DischargeGroupCount; ++g) {
        const DischargeGroup& group = DischargeGroups[g];
        // The counts written are the entries written, so the file reads back
        // whatever the record holds. A face of an appended two-dimensional
        // block is not in the file: the block and its group faces are made
        // again with the grid.
        std::vector<int> listed;
        // With the faces 12, 340 and 905 in the group and 900 faces written, the list keeps 12 and
        // 340 and the group's line gives 2 as its number of faces.
        for (int k = 0; k < upTo(group.surfno, MaxGroupFaces); ++k)
            if (group.surf[k] <= facesWritten) listed.push_back(group.surf[k]);
        const int faces = static_cast<int>(listed.size());
        const int points = upTo(group.xyno, MaxGroupPoints);
        std::fprintf(f, "%d %d %d %d %d %d %d %lf %lf\n", group.type, group.zeroGradient, group.reserved1,
                     group.lowLevel, group.topLevel, faces, points, group.discharge, group.reserved2);
        // The face numbers stand on one line of their own, which is ended even when the list is
        // empty.
        for (int face : listed) std::fprintf(f, "%d ", face);
        std::fprintf(f, "\n");
        for (int n = 0; n < points; ++n) std::fprintf(f, "%lf %lf\n", group.x[n], group.y[n]);
    }
}

void writeScalarSources(std::FILE* f) {
    // The file does not say how many lists there are: `readScalarSources` expects
    // ScalarSourceCount of them. A list without cells therefore still writes its line with a count
    // of 0, which keeps the reader in step.
    for (const ScalarSource& source : ScalarSources) {
        const int count = upTo(source.count, MaxScalarSourceCells);
        std::fprintf(f, "%d %d %lf ", source.scalar, count, source.amount);
        for (int n = 0; n < count; ++n) std::fprintf(f, "%d ", source.cell[n]);
        std::fprintf(f, "\n");
    }
}

void writeListedCells(std::FILE* f, int listed) {
    // The four tables are used together below, so if one is missing the section is left out as a
    // whole.
    if (!ListedFace || !ListedDonor || !ListedWeight || !ListedDirection) return;
    // Here entry F65_4 itself is in use, which agrees with the test of `listed` in
    // `countsFitCapacities`.
    const int last = upTo(listed, F65_4);
    for (int e = 1; e <= last; ++e) {
        std::fprintf(f, "%d %d %d %d %lf\n", ListedReserved[e], ListedFace[e], ListedCell[e], ListedBlock[e],
                     ListedFlux[e]);
        // Four donor lines follow each entry: the donor cell, its weight and three direction
        // components. One listed cell thus takes five lines, whether or not its donors are set.
        for (int d = 0; d < 4; ++d)
            std::fprintf(f, "%d %lf %lf %lf %lf\n", ListedDonor[e][d], ListedWeight[e][d], ListedDirection[e][d][0],
                         ListedDirection[e][d][1], ListedDirection[e][d][2]);
    }
}

// Tells whether the column tables may be indexed with the block's points. The upper limits are one
// past G1 and G1_2, the same extent that `writeColumnRows` prints. Only the outer ends are tested,
// so a block with ilast below ifirst can pass; loops from first to last then simply do not run.
bool blockPointsOnGrid(const GridBlock& block) {
    return block.ifirst >= 1 && block.jfirst >= 1 && block.ilast <= G1 + 1 && block.jlast <= G1_2 + 1;
}

// ---- reading ------------------------------------------------------------

bool GridFileReader::fail(const char* fmt, ...) {
    // The first message is kept, because a later failure is usually a consequence of it. The
    // result is false on both paths, so that a caller can report and give up in one statement,
    // `return in.fail(...)`.
    if (!error_.empty()) return false;
    char text[400];
    va_list args;
    va_start(args, fmt);
    // A message longer than the buffer is cut off, and vsnprintf still ends it with a null
    // character.
    std::vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    error_ = text;
    return false;
}

// Answers without setting a message in the reader, unlike `countsFitTables`. The reading loops
// below store by number without testing these capacities again, so the counts must have passed
// before points, cells, faces, pairs or listed cells are read.
bool countsFitCapacities(const Counts& counts) {
    // Entities are numbered from 1 and the arrays hold entry 0 as well, so a
    // capacity of N holds N - 1 of them.
    return counts.points <= MaxPoints - 1 && counts.cells <= MaxCeller - 1 && counts.faces <= MaxFlater - 1 &&
           counts.pairs <= F65_5 - 1 && counts.listed <= F65_4;
}

// Refuses counts that no array size could make good: negative ones, and more blocks or connections
// than their tables hold.
bool countsFitTables(GridFileReader& in, const Counts& counts) {
    const struct {
        int value;
        const char* what;
    } all[] = {{counts.points, "points"}, {counts.cells, "cells"},         {counts.faces, "faces"},
               {counts.blocks, "blocks"}, {counts.connections, "block connections"}, {counts.pairs, "face pairs"},
               {counts.listed, "listed boundary cells"}};
    // A negative count would make the reading loops run zero times, and the section would seem to
    // have been read without trouble.
    for (const auto& c : all)
        if (c.value < 0) return in.fail("the number of %s is %d", c.what, c.value);
    if (counts.blocks > MaxBlocks)
        return in.fail("the file has %d blocks, and the block table holds %d", counts.blocks, MaxBlocks);
    if (counts.connections > MaxConnections)
        return in.fail("the file has %d block connections, and the table holds %d", counts.connections,
                       MaxConnections);
    return true;
}

// Returns how many points were read completely, so a result below `points` tells the caller where
// the data ended. If the second number of point 8 is unreadable the result is 7, although
// PointX[8] has already been filled.
int readPoints(GridFileReader& in, int points) {
    for (int p = 1; p <= points; ++p)
        if (!in.next(PointX[p]) || !in.next(PointY[p]) || !in.next(PointZ[p])) return p - 1;
    return points;
}

// Reports a failure only through its result and sets no message here; the caller knows which cell
// it asked for.
bool readCellTopology(GridFileReader& in, int c) {
    for (const CellColumn& column : CellColumns)
        if (!in.next((*column.table)[c])) return false;
    return true;
}

// Counts like `readPoints`: a face whose six integers are not complete is not included in the
// result, though its first entries may already be in the tables.
int readFaces(GridFileReader& in, int faces) {
    for (int s = 1; s <= faces; ++s)
        for (const CellColumn& column : FaceColumns)
            if (!in.next((*column.table)[s])) return s - 1;
    return faces;
}

// Runs on the tables after they are filled, because a cell may refer to neighbours and faces with
// higher numbers than its own. The value 0 passes for corners, faces and neighbours alike; with
// 300 faces, 0 to 300 are accepted and 301 is refused.
bool checkCellReferences(GridFileReader& in, const Counts& counts) {
    for (int c = 1; c <= counts.cells; ++c)
        for (const CellColumn& column : CellColumns) {
            const int value = (*column.table)[c];
            const int limit = referenceLimit(column.kind, counts);
            if (!within(value, 0, limit))
                return in.fail("cell %d has the %s %d, and the file has the %s 1 to %d", c, column.name, value,
                               referenceNoun(column.kind), limit);
        }
    return true;
}

// The same check for the corners and the two cells of a face. A cell number of 0 passes, so a face
// need not have a cell on both sides.
bool checkFaceReferences(GridFileReader& in, const Counts& counts) {
    for (int s = 1; s <= counts.faces; ++s)
        for (const CellColumn& column : FaceColumns) {
            const int value = (*column.table)[s];
            const int limit = referenceLimit(column.kind, counts);
            if (!within(value, 0, limit))
                return in.fail("face %d has the %s %d, and the file has the %s 1 to %d", s, column.name, value,
                               referenceNoun(column.kind), limit);
        }
    return true;
}

// Stores straight into the block table without judging the values. `checkBlockIndexes` has to pass
// before the ranges are used to index anything.
bool readBlocks(GridFileReader& in, int blocks) {
    for (int b = 1; b <= blocks; ++b) {
        GridBlock& k = Blocks[b];
        // Pointers in file order let one loop read the 17 integers; the order mirrors the format
        // string in `writeBlocks`.
        int* const ints[] = {&k.ifirst,      &k.ilast,        &k.jfirst,         &k.jlast,     &k.level,
                             &k.bedFromGeodata, &k.nLevels,   &k.creationFlag1,  &k.creationFlag2,
                             &k.referenceBlock, &k.cellstart, &k.cellend,        &k.firstsurface,
                             &k.lastsurface, &k.firstpoint,   &k.lastpoint,      &k.auxKind};
        for (int* value : ints)
            if (!in.next(*value)) return in.fail("the record of block %d of %d cannot be read", b, blocks);
        if (!in.next(k.thickness) || !in.next(k.topLevel))
            return in.fail("the record of block %d of %d cannot be read", b, blocks);
    }
    return true;
}

// Checks the column indexes and the ranges of cells, faces and points, since these become array
// indexes. Other fields, such as the levels and creation flags, are not judged here.
bool checkBlockIndexes(GridFileReader& in, const Counts& counts) {
    for (int b = 1; b <= counts.blocks; ++b) {
        const GridBlock& k = Blocks[b];
        // The appended block of the depth-averaged drivers (F 68) has no
        // columns of its own (all four indexes 0): one cell stands over each
        // column of the fine grid.
        const bool withoutColumns = k.auxKind == 1 && k.ifirst == 0 && k.ilast == 0 && k.jfirst == 0 && k.jlast == 0;
        // With G1 = 50 and G1_2 = 20, a block may reach i = 51 and j = 21. A block starting at 0
        // is refused unless its four indexes are all 0 and auxKind is 1.
        if (!blockPointsOnGrid(k) && !withoutColumns)
            return in.fail("block %d has the columns i = %d..%d, j = %d..%d, and the G 1 data set gives the grid "
                           "lines i = 1..%d, j = 1..%d",
                           b, k.ifirst, k.ilast, k.jfirst, k.jlast, G1, G1_2);
        // A range that is not empty is walked entity by entity.
        const struct {
            int first, last, count;
            const char* what;
        } ranges[] = {{k.cellstart, k.cellend, counts.cells, "cells"},
                      {k.firstsurface, k.lastsurface, counts.faces, "faces"},
                      {k.firstpoint, k.lastpoint, counts.points, "points"}};
        // A range with last below first counts as empty and passes whatever its numbers are, for
        // example 1 to 0 in a file without faces. Otherwise the first number may be 0, but the
        // last may not exceed the count.
        for (const auto& r : ranges)
            if (r.last >= r.first && (r.first < 0 || r.last > r.count))
                return in.fail("block %d has the %s %d to %d, and the file has the %s 1 to %d", b, r.what, r.first,
                               r.last, r.what, r.count);
    }
    return true;
}

bool readConnections(GridFileReader& in, int connections) {
    for (int n = 0; n < connections; ++n) {
        BlockConnection& c = BlockConnections[n];
        if (!in.next(c.iA) || !in.next(c.iB) || !in.next(c.jA) || !in.next(c.jB))
            return in.fail("block connection %d of %d cannot be read", n + 1, connections);
        // Index 0 is accepted here, unlike in `blockPointsOnGrid`. The connection has already been
        // stored when it is tested, so after a failure the table holds the refused values.
        if (!within(c.iA, 0, G1 + 1) || !within(c.iB, 0, G1 + 1) || !within(c.jA, 0, G1_2 + 1) ||
            !within(c.jB, 0, G1_2 + 1))
            return in.fail("block connection %d joins the points (%d,%d) and (%d,%d), outside the grid lines "
                           "i = 0..%d, j = 0..%d",
                           n + 1, c.iA, c.jA, c.iB, c.jB, G1 + 1, G1_2 + 1);
    }
    return true;
}

// Needs the pair table to exist and counts.pairs to fit it; neither is tested here.
bool readSurfacePairs(GridFileReader& in, const Counts& counts) {
    for (int p = 1; p <= counts.pairs; ++p) {
        // The numbers are read into locals first, so that the table receives only pairs that have
        // passed the check.
        int a = 0, b = 0;
        if (!in.next(a) || !in.next(b)) return in.fail("face pair %d of %d cannot be read", p, counts.pairs);
        // Both faces must exist. The 0 that cell and face references may hold is not accepted in a
        // pair.
        if (!within(a, 1, counts.faces) || !within(b, 1, counts.faces))
            return in.fail("face pair %d joins the faces %d and %d, and the file has the faces 1 to %d", p, a, b,
                           counts.faces);
        SurfacePairs[p][0] = a;
        SurfacePairs[p][1] = b;
    }
    return true;
}

// Reads the whole line into locals and changes the group only after both counts have passed, so a
// failed header leaves the group as it was. `readGroupFaces` and `readGroupPoints` take their loop
// limits from the counts stored here and must be called after it.
bool readGroupHeader(GridFileReader& in, int g, bool withPoints) {
    DischargeGroup& group = DischargeGroups[g];
    // xyno starts from the value the group already has. Without `withPoints` the line holds no
    // number of points, and that value is checked and stored back unchanged.
    int type, zeroGradient, reserved1, lowLevel, topLevel, surfno, xyno = group.xyno;
    double discharge, reserved2;
    if (!in.next(type) || !in.next(zeroGradient) || !in.next(reserved1) || !in.next(lowLevel) ||
        !in.next(topLevel) || !in.next(surfno) || (withPoints && !in.next(xyno)) || !in.next(discharge) ||
        !in.next(reserved2))
        return in.fail("the first line of discharge group %d cannot be read", g);
    // This limit is what keeps `readGroupFaces` inside the face list, which it fills without a
    // test of its own.
    if (!within(surfno, 0, MaxGroupFaces))
        return in.fail("discharge group %d has %d faces, and a group holds %d", g, surfno, MaxGroupFaces);
    if (!within(xyno, 0, MaxGroupPoints))
        return in.fail("discharge group %d has %d points, and a group holds %d", g, xyno, MaxGroupPoints);
    group.type = type;
    group.zeroGradient = zeroGradient;
    group.reserved1 = reserved1;
    group.lowLevel = lowLevel;
    group.topLevel = topLevel;
    group.surfno = surfno;
    group.xyno = xyno;
    group.discharge = discharge;
    group.reserved2 = reserved2;
    return true;
}

// With `stopAtNonNumber` the count in the header is only an upper limit, and the list ends at the
// first entry that is not read as a number. Without it, a missing face is an error.
bool readGroupFaces(GridFileReader& in, int g, int faces, bool stopAtNonNumber) {
    DischargeGroup& group = DischargeGroups[g];
    for (int k = 0; k < group.surfno; ++k) {
        int face = 0;
        if (!in.next(face)) {
            if (!stopAtNonNumber)
                return in.fail("face %d of the %d faces of discharge group %d cannot be read", k + 1, group.surfno,
                               g);
            // The count is cut to the faces really read: a header that promises 10 followed by 7
            // readable numbers leaves surfno at 7.
            group.surfno = k;
            return true;
        }
        // A number outside the range is an error in both modes; only an unreadable entry can end
        // the list quietly.
        if (!within(face, 1, faces))
            return in.fail("discharge group %d lists the face %d, and the file has the faces 1 to %d", g, face, faces);
        group.surf[k] = face;
    }
    return true;
}

// Relies on xyno having been limited to MaxGroupPoints by `readGroupHeader`.
bool readGroupPoints(GridFileReader& in, int g) {
    DischargeGroup& group = DischargeGroups[g];
    for (int n = 0; n < group.xyno; ++n)
        if (!in.next(group.x[n]) || !in.next(group.y[n]))
            return in.fail("point %d of the %d points of discharge group %d cannot be read", n + 1, group.xyno, g);
    return true;
}

// Reads a fixed number of lists, as the file gives none. The lists are numbered from 0 in the
// messages, while the cells within a list are numbered from 1.
bool readScalarSources(GridFileReader& in, int cells) {
    for (int r = 0; r < ScalarSourceCount; ++r) {
        ScalarSource& source = ScalarSources[r];
        int scalar = 0, count = 0;
        double amount = 0;
        if (!in.next(scalar) || !in.next(count) || !in.next(amount))
            return in.fail("scalar source list %d cannot be read", r);
        // Must come before the loop below, which fills source.cell up to `count`.
        if (!within(count, 0, MaxScalarSourceCells))
            return in.fail("scalar source list %d has %d cells, and a list holds %d", r, count,
                           MaxScalarSourceCells);
        source.scalar = scalar;
        source.count = count;
        source.amount = amount;
        for (int n = 0; n < count; ++n) {
            int cell = 0;
            if (!in.next(cell)) return in.fail("cell %d of scalar source list %d cannot be read", n + 1, r);
            // A cell number of 0 passes, although the message names the range from 1.
            if (!within(cell, 0, cells))
                return in.fail("scalar source list %d names the cell %d, and the file has the cells 1 to %d", r, cell,
                               cells);
            source.cell[n] = cell;
        }
    }
    return true;
}

bool readListedCells(GridFileReader& in, const Counts& counts) {
    // The tables are required only when there is something to store, so a file with no listed
    // cells reads without them.
    if (counts.listed > 0 && (!ListedFace || !ListedDonor || !ListedWeight || !ListedDirection))
        return in.fail("the file lists %d boundary cells, and there is no table for them (4th integer of F 65)",
                       counts.listed);
    for (int e = 1; e <= counts.listed; ++e) {
        int reserved, face, cell, block;
        double flux;
        if (!in.next(reserved) || !in.next(face) || !in.next(cell) || !in.next(block) || !in.next(flux))
            return in.fail("listed boundary cell %d of %d cannot be read", e, counts.listed);
        // The face and the block must exist, but the cell may be 0; the donor cells below may be 0
        // as well.
        if (!within(face, 1, counts.faces) || !within(cell, 0, counts.cells) || !within(block, 1, counts.blocks))
            return in.fail("listed boundary cell %d names the face %d, the cell %d and the block %d, and the file "
                           "has %d faces, %d cells and %d blocks",
                           e, face, cell, block, counts.faces, counts.cells, counts.blocks);
        ListedReserved[e] = reserved;
        ListedFace[e] = face;
        ListedCell[e] = cell;
        ListedBlock[e] = block;
        ListedFlux[e] = flux;
        // Donors are stored one at a time, each after its own check. If the third fails, the entry
        // and its first two donors are already in the tables.
        for (int d = 0; d < 4; ++d) {
            int donor;
            double weight, dx, dy, dz;
            if (!in.next(donor) || !in.next(weight) || !in.next(dx) || !in.next(dy) || !in.next(dz))
                return in.fail("donor %d of listed boundary cell %d cannot be read", d + 1, e);
            if (!within(donor, 0, counts.cells))
                return in.fail("listed boundary cell %d has the donor cell %d, and the file has the cells 1 to %d", e,
                               donor, counts.cells);
            ListedDonor[e][d] = donor;
            ListedWeight[e][d] = weight;
            ListedDirection[e][d][0] = dx;
            ListedDirection[e][d][1] = dy;
            ListedDirection[e][d][2] = dz;
        }
    }
    return true;
}

// Empties the grid by its counts alone; the arrays keep their contents. Both sets of counts are
// reset, the whole grid and the part meant for the file, because `gridFilesHoldAppendedBlock`
// compares the two and would be misled if one were left behind.
void clearGridCounts() {
    NoCells = NoSurfaces = NoPoints = NoBlocks = NoConnections = NoSurfacePairs = NoListedCells = 0;
    NoCellsWritten = NoSurfacesWritten = NoBlocksWritten = NoConnectionsWritten = NoSurfacePairsWritten = 0;
    NoBedCells = 0;
    MetricDone = 0;
}

}  // namespace grid_file

// ===========================================================================
// writeUnstruc, its side files and the numbered copies.
// ===========================================================================

using namespace grid_file;

namespace {

// Layer 0 of zval does not hold a level but the number of the column's bottom cell, stored as a
// real; the levels start at layer 1. A result of 0 or less means a column without cells.
int bottomCellOf(int i, int j) { return storedCellIndex(zval[i][j][0]); }

// Columns of the written blocks without cells.
int countDryColumns() {
    // A column that lies in two written blocks is counted once for each, so the result can exceed
    // the number of distinct columns.
    int dry = 0;
    const int blocks = upTo(NoBlocksWritten, MaxBlocks);
    for (int b = 1; b <= blocks; ++b) {
        const GridBlock& block = Blocks[b];
        // The loops below index zval directly, and a block without columns of its own would lead
        // them to index 0.
        if (!blockPointsOnGrid(block)) continue;
        for (int i = block.ifirst; i <= block.ilast; ++i)
            for (int j = block.jfirst; j <= block.jlast; ++j)
                if (bottomCellOf(i, j) <= 0) ++dry;
    }
    return dry;
}

// The column table in rows, i = 1..ni+1 and j = 1..nj+1, each number written
// with `format`.
void writeColumnRows(std::FILE* f, const char* format) {
    // Covers the whole structured grid and not just the blocks: with G1 = 3 and G1_2 = 2 there are
    // 4 rows of 3 numbers.
    for (int i = 1; i <= G1 + 1; ++i) {
        for (int j = 1; j <= G1_2 + 1; ++j) std::fprintf(f, format, bottomCellOf(i, j));
        std::fprintf(f, "\n");
    }
}

// The column table of versions 3 and 4: one line per grid point of every
// block.
void writeColumnLines(std::FILE* f, int blocks) {
    for (int b = 1; b <= upTo(blocks, MaxBlocks); ++b)
        forEachBlockPoint(Blocks[b], [&](int i, int j) {
            // The bottom cell, the levels at layers 1 and znumber, then x and y. The reals have 17
            // digits for the same reason as in `writePoints`.
            std::fprintf(f, "%d %.17g %.17g %.17g %.17g \n", bottomCellOf(i, j), zval[i][j][1], zval[i][j][znumber],
                         xval[i][j], yval[i][j]);
        });
}

// Filled by position in `writeUnstruc` and `writeUnstrucCopy`, so the order of the members
// matters: they are all ints, and a swap would compile without complaint. It is also the order of
// the counts in the file header, with the points last.
struct WriteCounts {
    int cells, faces, blocks, connections, pairs, listed, points;
};

// Sections 2 to 11 after the header.
void writeGridBody(std::FILE* f, int version, const WriteCounts& n, const char* rowFormat) {
    // Version 4 leaves out the points, cells and faces here and the listed cells at the end. The
    // sections between them are common to all versions.
    if (version != 4) {
        writePoints(f, n.points);
        for (int c = 1; c <= upTo(n.cells, MaxCeller - 1); ++c) writeCellTopology(f, c);
        writeFaces(f, n.faces);
    }
    writeBlocks(f, n.blocks);
    writeConnections(f, n.connections);
    writeSurfacePairs(f, n.pairs);
    // The number of faces goes along so that group faces beyond those in the file can be dropped.
    writeDischargeGroups(f, n.faces);
    writeScalarSources(f);
    // Versions 1 and 2 have the bottom cells as a plain table of the grid; from version 3 on the
    // lines also carry levels and coordinates, block by block.
    if (version <= 2)
        writeColumnRows(f, rowFormat);
    else
        writeColumnLines(f, n.blocks);
    if (version != 4) writeListedCells(f, n.listed);
}

// A side file that cannot be created stops the side files; for the first
// three the status line names it.
std::unique_ptr<CheckedFile> openSideFile(const std::string& name, bool withStatus) {
    // The pointer returned is never null, even when the file could not be opened. Callers test the
    // CheckedFile it points to, hence `!*file`.
    auto f = std::make_unique<CheckedFile>(name);
    if (!*f && withStatus) setStatusTextF("have not written '%s' file", name.c_str());
    return f;
}

bool hasBlock(int b) { return NoBlocksWritten >= b && b <= MaxBlocks; }

// Writes the side files one after another and gives up at the first that cannot be created or
// finished, so later ones are then not written. Each file lives in its own scope and is destroyed
// before the next is opened.
bool writeSideFiles() {
    // Without a written block this is null. The files that follow block 1 are then still created,
    // but with no lines in them.
    const GridBlock* first = hasBlock(1) ? &Blocks[1] : nullptr;
    {
        const std::string name = mpiName("koomin.bed", "koomin.mpi%d.bed");
        const auto file = openSideFile(name, true);
        if (!*file) return false;
        std::FILE* f = file->get();
        // The source of the level changes with F535, and so does the extent: the points of block 1
        // with the levels of koominLevel[3], or else i = 1..G1-1 and j = 1..G1_2-1 with layer 1 of
        // zval.
        if (F535 > 0) {
            if (first)
                forEachBlockPoint(*first, [&](int i, int j) {
                    std::fprintf(f, "%d %d %lf %lf %lf\n", i, j, xval[i][j], yval[i][j], koominLevel[3][i][j]);
                });
        } else {
            for (int i = 1; i <= G1 - 1; ++i)
                for (int j = 1; j <= G1_2 - 1; ++j)
                    std::fprintf(f, "%d %d %lf %lf %lf\n", i, j, xval[i][j], yval[i][j], zval[i][j][1]);
        }
        if (!file->finish()) return false;
    }
    {
        const std::string name = mpiName("koosurf.t", "koosurf.mpi%d.t");
        const auto file = openSideFile(name, true);
        if (!*file) return false;
        std::FILE* f = file->get();
        if (first)
            forEachBlockPoint(*first, [&](int i, int j) {
                std::fprintf(f, "%d %d %lf %lf %lf %lf\n", i, j, xval[i][j], yval[i][j], zval[i][j][1],
                             zval[i][j][znumber]);
            });
        if (!file->finish()) return false;
    }
    if (F308 > 0) {
        char name[64];
        // The number in the name is one above F308: F308 = 2 gives koordina.mpi3.m.
        std::snprintf(name, sizeof name, "koordina.mpi%d.m", F308 + 1);
        const auto file = openSideFile(name, true);
        if (!*file) return false;
        std::FILE* f = file->get();
        if (first && blockPointsOnGrid(*first))
            for (int i = std::max(first->ilast - 1, 0); i <= first->ilast; ++i)
                for (int j = 1; j <= G1_2 - 1; ++j)
                    std::fprintf(f, "%d %d %lf %lf %lf %lf\n", i, j, xval[i][j], yval[i][j], zval[i][j][1],
                                 zval[i][j][znumber]);
        if (!file->finish()) return false;
    }
    {
        const auto file = openSideFile("koordina.si1", false);
        if (!*file) return false;
        std::FILE* f = file->get();
        if (first)
            forEachBlockPoint(*first, [&](int i, int j) {
                std::fprintf(f, "%d %d %lf %lf %lf\n", i, j, xval[i][j], yval[i][j], zval[i][j][1]);
            });
        if (!file->finish()) return false;
    }
    if (hasBlock(2)) {
        const auto file = openSideFile("koordina.si2", false);
        if (!*file) return false;
        std::FILE* f = file->get();
        // Block 2 is written with j counted from the end of block 1: if that ends at j = 20, the
        // point j = 21 appears as 1. The coordinates are still looked up with the unshifted j.
        const int shift = first ? first->jlast : 0;
        forEachBlockPoint(Blocks[2], [&](int i, int j) {
            std::fprintf(f, "%d %d %lf %lf %lf\n", i, j - shift, xval[i][j], yval[i][j], zval[i][j][1]);
        });
        if (!file->finish()) return false;
    }
    return true;
}

// The writers and side files dereference these four tables without testing them again.
bool structuredGridExists() { return xval && yval && zval && koominLevel; }
// One table each is tested for the points, cells, faces and face pairs; the other tables of the
// cells and faces are taken to exist along with it.
bool unstructuredGridExists() { return PointX && Cpoint1 && Fcell1 && SurfacePairs; }

// A name is taken when anything stands under it; a name that cannot be
// looked at for another reason counts as taken, so nothing is overwritten.
bool nameTaken(const std::string& name) {
    struct stat info;
    if (stat(name.c_str(), &info) == 0) return true;
    return errno != ENOENT;
}

}  // namespace

namespace grid_file {

// Takes the lowest free number, so gaps are filled: with 0 and 2 taken the result ends in 1.
// LastOutputNumber itself is still tried. If no number is free the name returned is empty, which
// the caller must test for.
std::string firstFreeNumberedName(const char* stem) {
    for (int n = 0; n <= LastOutputNumber; ++n) {
        const std::string name = stem + std::to_string(n);
        if (!nameTaken(name)) return name;
    }
    return "";
}

}  // namespace grid_file

// A depth-averaged block appended after the fine grid (F 311 1, or the
// block of the depth-averaged drivers, F 68 1 and 3) is part of the grid the
// flow is computed on; with F 311 1 it also takes over the bottom-cell
// entries of the columns and the group faces. The file then holds the whole
// grid, so that it reads back as it is in memory.
bool gridFilesHoldAppendedBlock() {
    // The range test on NoBlocks comes before Blocks[NoBlocks] is read, and the order of the
    // conditions keeps it so. Only the last block is looked at, since an appended block stands
    // after the others.
    return NoBlocks > NoBlocksWritten && NoBlocks >= 1 && NoBlocks <= MaxBlocks && Blocks[NoBlocks].auxKind == 1 &&
           (F311 == 1 || Hydrostatic == 1 || Hydrostatic > 2);
}

// Returns -4 if the grid arrays are missing or the main file could not be written, and 1 if the
// main file was written but a side file failed. Otherwise the result is the number of dry columns,
// which is 0 for versions 3 and 4 because they are not counted there.
int writeUnstruc() {
    // Has to stand before the first number is printed: fprintf takes the decimal mark from the
    // locale, and a decimal comma would not read back.
    CLocaleScope cLocale;
    if (!structuredGridExists() || !unstructuredGridExists()) {
        zlog("Error: the grid arrays do not exist; the unstruc file is not written\n");
        return -4;
    }
    // A setting of 0 or 1 gives version 2, and 7 gives version 4. Version 1 is written only by the
    // numbered copies.
    const int version = std::clamp(F297, 2, 4);
    int dry = 0;
    if (version <= 2) {
        dry = countDryColumns();
        if (dry > 0)
            zlog("WARNING: this unstruc file does not cover the whole domain (dry columns left out);\n"
                 "use it for graphics and debugging, not as the start of a wetting/drying computation\n\n");
    }
    std::string name = mpiName("unstruc", "unstruc.mpi%d");
    // A debugging or incomplete grid goes to a name of its own, so that it does not replace the
    // regular unstruc file. F257 takes precedence when there are dry columns as well.
    const bool special = F257 > 1 || dry > 0;
    if (F257 > 1)
        name = "unstruc.dbg";
    else if (dry > 0)
        name = "unstruc.dry";
    // A name that cannot be written has been reported and counted as lost
    // output.
    CheckedFile file(name);
    if (!file) {
        if (special) setStatusTextF("cannot open file '%s' ", name.c_str());
        return -4;
    }
    std::FILE* f = file.get();
    const bool appendedBlock = gridFilesHoldAppendedBlock();
    // The counts are chosen as a set, either the whole grid or the part without the appended
    // block; mixing them would let faces or blocks refer to cells that are not in the file. The
    // listed cells and points are the same in both sets.
    const WriteCounts n = appendedBlock
                              ? WriteCounts{NoCells, NoSurfaces, NoBlocks, NoConnections, NoSurfacePairs,
                                            NoListedCells, NoPoints}
                              : WriteCounts{NoCellsWritten, NoSurfacesWritten, NoBlocksWritten,
                                            NoConnectionsWritten, NoSurfacePairsWritten, NoListedCells, NoPoints};
    std::fprintf(f, "%d %d %d %d %d %d %d %d", version, n.cells, n.faces, n.blocks, n.connections, n.pairs,
                 n.listed, n.points);
    // Version 2 has the column table without coordinates, and the header gives the size of that
    // table's grid.
    if (version == 2) std::fprintf(f, " %d %d", G1, G1_2);
    std::fprintf(f, "\n");
    writeGridBody(f, version, n, " %d");
    if (!file.finish()) return -4;
    setStatusText(" Have written unstruc file       ");
    // The main file is already finished here, so a failure among the side files does not affect
    // it.
    if (!writeSideFiles()) return 1;
    return dry;
}

void writeUnstrucNumbered() {
    // Goes on when the iteration is a multiple of F101[1]: with 100, iteration 300 leaves 0 and is
    // written, while 250 leaves 50 and is not. The comparison is negated as a whole on purpose of
    // the zero case: fmod by 0 gives NaN, for which `<= 0.001` is false, so an interval of 0
    // returns here.
    if (!(std::fabs(std::fmod(static_cast<double>(Iter.load()), static_cast<double>(F101[1]))) <= 0.001)) return;
    writeUnstrucCopy();
}

// Writes a copy at once, without looking at the iteration. An existing copy is not replaced, and
// no side files are made.
void writeUnstrucCopy() {
    CLocaleScope cLocale;
    if (!structuredGridExists() || !unstructuredGridExists()) return;
    const std::string name = firstFreeNumberedName("unstruc.");
    if (name.empty()) {
        zlog("Warning: the names unstruc.0 to unstruc.%d are all taken; no numbered copy of the grid is written\n",
             LastOutputNumber);
        return;
    }
    CheckedFile file(name);
    if (!file) return;  // reported and counted as lost output
    std::FILE* f = file.get();
    // The copy holds the whole grid in memory, including an appended block, without asking
    // `gridFilesHoldAppendedBlock`.
    const WriteCounts n{NoCells, NoSurfaces, NoBlocks, NoConnections, NoSurfacePairs, NoListedCells, NoPoints};
    // Version 1 has no grid size in its header, unlike version 2, though both use the column table
    // in rows.
    std::fprintf(f, "%d %d %d %d %d %d %d %d\n", 1, n.cells, n.faces, n.blocks, n.connections, n.pairs, n.listed,
                 n.points);
    writeGridBody(f, 1, n, "%d ");
    file.finish();
}
