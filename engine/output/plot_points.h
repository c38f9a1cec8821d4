#pragma once
// The points of the plot files, shared by the ParaView and Tecplot writers.
//
// Plan files write one point per cell column of a block plus a ring of points
// on the block's boundary lines (planPoint). The 3-D files write one node per
// point of the unstructured grid and average the cells around it
// (PointTables).
#include <vector>

#include "engine/output/output_letters.h"
#include "engine/state/blocks.h"

// ---- Plan points ---------------------------------------------------------------

// One point of the plan grid: its own indices, the column whose values it
// shows, and the grid points whose mean gives its position and the
// grid-point letters.
struct PlanPoint {
    int i, j;
    int ic, jc;
    GridCorners corners;
};

// Point (i, j) of a block's plan grid, i from ifirst - 1 to ilast + 1 and j
// from jfirst - 1 to jlast + 1: the ring points lie on the boundary lines
// (the corners of the ring on the grid corners) and show the first or last
// column of their row; the others lie at the centre of column (i, j).
PlanPoint planPoint(const GridBlock& block, int i, int j);

// x and y of grid point (i, j); 0 outside the grid.
double gridX(int i, int j);
double gridY(int i, int j);

// The mean of at(i, j) over the point's four corner grid points.
double meanOverCorners(const PlanPoint& p, double (*at)(int i, int j));

// ---- Nodes of the 3-D files ------------------------------------------------------

// Cpoint1..Cpoint8, the corner points of the cells: corners 1 to 4 at the grid
// points (i-1, j-1), (i, j-1), (i, j), (i-1, j) of the cell's column (i, j) on
// its bottom, 5 to 8 above them on its top.
int* const* cornerArrays();

// True when the unstructured grid's points, corners and column links exist.
bool gridInMemory();

// The work tables of one call: the grid position and the representative of
// every point, and the cells around every point.
class PointTables {
public:
    // Tables for points 1..points.
    explicit PointTables(int points);

    // Gives the corners of every cell of the columns i = ifirst..ilast,
    // j = jfirst..jlast their grid positions.
    void fillGridPositions(int ifirst, int ilast, int jfirst, int jlast);

    // Every point stands for itself, except the corners of a block-join
    // pair's face in the later block, which stand for the corners of its face
    // in the earlier block (of a pair within one block: the first face's
    // for the second's).
    void fillRepresentatives();

    // The cells around each point: every cell that has the point as a
    // corner; on a block join, where the point lies on the point it stands
    // for (not in a refined block), the cells of that point instead.
    void findCellsAround();

    // The mean of value(c) over the cells around point p; 0 without any.
    template <class Value>
    double mean(int p, Value value) const {
        double sum = 0;
        for (int n = start_[p]; n < start_[p + 1]; ++n) sum += value(around_[n]);
        return sum / (start_[p + 1] - start_[p] + 1e-20);
    }

    int cellsAround(int p) const { return start_[p + 1] - start_[p]; }
    bool placed(int p) const { return placed_[p] != 0; }
    int gridI(int p) const { return gridI_[p]; }
    int gridJ(int p) const { return gridJ_[p]; }

private:
    int points_;
    std::vector<int> localI_, localJ_, localRep_;
    int* gridI_;
    int* gridJ_;
    int* rep_;
    std::vector<char> placed_;
    std::vector<int> start_, around_;
};
