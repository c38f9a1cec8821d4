#pragma once
// The sections that the grid file "unstruc" and the restart file "alldata"
// share: points, cell and face topology, blocks, block connections, face
// pairs, discharge groups, scalar sources and listed boundary cells, each
// written and read with the formats of the grid file.
//
// The readers check every count and every index they read against the room
// it has (the arrays of F 65, the block and connection tables, the lists of a
// discharge group) and against the grid the file describes (the counts of its
// header), before anything is stored where that number points. A reader that
// finds a value that does not fit stops and leaves the reason, with the value,
// in GridFileReader::error(); its caller reports it with the file's name.
#include <cstdio>
#include <string>
#include <utility>

#include "engine/setup/number_scan.h"

#include "engine/state/blocks.h"

namespace grid_file {

// The counts of a file's header.
struct Counts {
    int points = 0;
    int cells = 0;
    int faces = 0;
    int blocks = 0;
    int connections = 0;
    int pairs = 0;
    int listed = 0;
};

// ---- writing ------------------------------------------------------------

void writePoints(std::FILE* f, int points);
// The 20 integers of cell c (corners, faces, neighbours), each "%d ", then "\n".
void writeCellTopology(std::FILE* f, int c);
void writeFaces(std::FILE* f, int faces);
void writeBlocks(std::FILE* f, int blocks);
void writeConnections(std::FILE* f, int connections);
void writeSurfacePairs(std::FILE* f, int pairs);
// Groups 1..9 with their points (the layout of grid-file versions 1 to 4).
// Faces beyond `faces` (those of a two-dimensional block appended after the
// fine grid, which the file does not hold) are left out of the group lists.
void writeDischargeGroups(std::FILE* f, int faces);
void writeScalarSources(std::FILE* f);
void writeListedCells(std::FILE* f, int listed);

// True when the block's grid points (ifirst-1..ilast, jfirst-1..jlast) lie on
// the structured arrays of G 1 (0..ni+1, 0..nj+1).
bool blockPointsOnGrid(const GridBlock& block);

// The grid points of a block, i from ifirst-1 to ilast (outer), j from
// jfirst-1 to jlast; nothing for a block whose points leave the structured
// arrays.
template <class Visit>
void forEachBlockPoint(const GridBlock& block, Visit&& visit) {
    if (!blockPointsOnGrid(block)) return;
    for (int i = block.ifirst - 1; i <= block.ilast; ++i)
        for (int j = block.jfirst - 1; j <= block.jlast; ++j) visit(i, j);
}

// ---- reading ------------------------------------------------------------

class GridFileReader {
public:
    GridFileReader(std::FILE* f, std::string name) : f_(f), name_(std::move(name)) {}
    std::FILE* file() const { return f_; }
    const std::string& name() const { return name_; }
    // One number; false at the end of the file or at anything else.
    bool next(int& value) { return std::fscanf(f_, "%d", &value) == 1; }
    // A value that is not a finite number is reported with the file's name and
    // line and reads as an error.
    bool next(double& value) { return scanNumbers(f_, name_.c_str(), "%lf", &value) == 1; }
    // Keeps the first reason a section stopped; returns false.
    bool fail(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    const std::string& error() const { return error_; }

private:
    std::FILE* f_;
    std::string name_;
    std::string error_;
};

// The counts against the F 65 capacities (points, cells, faces, face pairs,
// listed boundary cells): true when they all fit.
bool countsFitCapacities(const Counts& counts);
// Negative counts and the fixed tables (99 blocks, MaxConnections
// connections): false with the reason.
bool countsFitTables(GridFileReader& in, const Counts& counts);

// Each returns how many records it read completely; the caller decides what
// a list cut short means.
int readPoints(GridFileReader& in, int points);
// The 20 integers of cell c; false when they are not all there.
bool readCellTopology(GridFileReader& in, int c);
int readFaces(GridFileReader& in, int faces);

// The corner, face and neighbour numbers of cells 1..cells and of faces
// 1..faces against the counts of the file (0 means none).
bool checkCellReferences(GridFileReader& in, const Counts& counts);
bool checkFaceReferences(GridFileReader& in, const Counts& counts);

// Blocks 1..blocks as read; their indexes are checked by the caller.
bool readBlocks(GridFileReader& in, int blocks);
// The index ranges of blocks 1..counts.blocks against the structured arrays,
// and their cell, face and point ranges against the file's counts.
bool checkBlockIndexes(GridFileReader& in, const Counts& counts);
bool readConnections(GridFileReader& in, int connections);
bool readSurfacePairs(GridFileReader& in, const Counts& counts);

// The first line of discharge group g: with `withPoints` the layout of
// versions 1 to 4 (with xyno), else that of version 0 (xyno keeps its value).
// Its face and point counts are checked against the group's lists.
bool readGroupHeader(GridFileReader& in, int g, bool withPoints);
// The group's face list, each face checked against the file's faces. With
// `stopAtNonNumber` the list ends early at the first entry that is not a
// number (surfno becomes the number read); otherwise such an entry is an
// error.
bool readGroupFaces(GridFileReader& in, int g, int faces, bool stopAtNonNumber);
bool readGroupPoints(GridFileReader& in, int g);

bool readScalarSources(GridFileReader& in, int cells);
bool readListedCells(GridFileReader& in, const Counts& counts);

// The first name stem + n, n = 0, 1, ..., 999998, under which no file stands
// (a name that cannot be looked at counts as taken); empty when all are taken.
std::string firstFreeNumberedName(const char* stem);

// Puts the grid counts back to an empty grid after a file that could not be
// read: no cells, faces, points, blocks, connections, face pairs or listed
// cells, and the saved counts likewise.
void clearGridCounts();

}  // namespace grid_file
