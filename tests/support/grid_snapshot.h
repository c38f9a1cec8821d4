#pragma once
// What the grid file and the restart file keep of a grid, taken from the
// engine state so that a grid written and read back can be compared with the
// grid that was written: points, the cell and face tables, the stored block
// fields, the block connections, the face pairs, the discharge groups, the
// scalar sources, the column table over the grid points of the blocks and the
// listed boundary cells.
//
// Real numbers are kept as the files print them ("%lf", six decimals), so a
// comparison is exact: a file restores exactly what it printed.
#include <array>
#include <string>
#include <vector>

#include "tests/support/case_dir.h"

// The value a "%lf" field prints, read back.
double printed(double value);

struct GridSnapshot {
    std::vector<std::array<double, 3>> points;
    std::vector<std::array<int, 20>> cells;
    std::vector<std::array<int, 6>> faces;
    std::vector<std::array<double, 19>> blocks;  // the stored fields, in file order
    std::vector<std::array<int, 4>> connections;
    std::vector<std::array<int, 2>> pairs;
    struct Group {
        std::array<double, 9> head;  // type .. reserved2, in file order
        std::vector<int> faces;
        std::vector<std::array<double, 2>> points;
    };
    std::vector<Group> groups;      // groups 1..9
    struct Source {
        int scalar, count;
        double amount;
        std::vector<int> cells;
    };
    std::vector<Source> sources;    // records 0..9
    // Per grid point of every block, i outer, j inner: i, j, bottom cell, bed,
    // water level, x, y.
    std::vector<std::array<double, 7>> columns;
    std::vector<std::vector<double>> listed;
};

struct SnapshotParts {
    bool pairs = true;
    bool listed = true;
    bool groupPoints = true;
    bool groupFaceOrder = true;  // false: a group's faces compare as a set
};

// The grid in memory up to the saved counts (the counts the files are written
// up to); the column table over blocks 1..NoBlocksWritten.
GridSnapshot takeGridSnapshot();

// The first difference between two snapshots, in words; empty when they agree
// on the parts asked for.
std::string gridDifference(const GridSnapshot& expected, const GridSnapshot& actual, const SnapshotParts& parts = {});

// The small channel case tests/cases/grid_channel copied into `dir`, its control file given
// `extraControl` lines, read with kread and its grid built as letter Y builds
// it (readKoosurf, Unstructure), then metric and BedMake. Throws
// std::runtime_error when a step fails.
void buildChannelCase(const CaseDir& dir, const std::string& extraControl = "");

// A fresh engine state for the same case: every global reset, "control" read
// again and the arrays made, with no grid in memory.
void restartChannelCase();

// Gives the channel grid records of every kind the grid file keeps that the
// example does not make itself: two discharge groups (inflow on the west edge
// of block 1, outflow on the east edge, with their faces and points), block
// connections, scalar sources, two face pairs and one listed boundary cell,
// all with values the files print exactly.
void addGridRecords();
