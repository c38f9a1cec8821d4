#pragma once
// The unstructured grid as every computation sees it: hexahedral cells, the
// faces between them and their corner points, in parallel arrays numbered from
// 1 (engine/state/grid_arrays.h), tied to the structured grid of the blocks by
// a few views over the grid points (engine/state/structured_grid.h).
//
// Orientation. Column (i, j) has the corner points (i-1, j-1), (i, j-1),
// (i, j), (i-1, j): corners 1 SW, 2 SE, 3 NE, 4 NW at a cell's bottom and 5..8
// above them. Sides are numbered 1 s, 2 e, 3 n, 4 w, 5 b, 6 t (SideCode). A
// face has Fcell1 on its w, s or b side and Fcell2 on its e, n or t side, so a
// cell is Fcell1 of its e, n and t faces and Fcell2 of its w, s and b faces;
// a boundary face keeps 0 in the slot of the missing cell. The corner points
// of a face, Fpoint1..Fpoint4, are the cell corners FaceCornerLayout gives
// (cell_creation.h), the same from both cells.
//
// Columns. zval[i][j][0] holds the bottom cell of column (i, j) as a real
// number (0: no cells); the cells above it follow through Ccellt up to the top
// cell (Ccellt 0) and are numbered consecutively from the bottom up, so a
// column from c0 to c1 holds c1 - c0 + 1 cells. ant[i][j] is the column's cell
// count, antlin[i][j] the number of grid levels at grid point (i, j), and
// cellijk[i][j][k] the cell at vertical slot k of the column.
//
// Blocks own contiguous ranges cellstart..cellend, firstsurface..lastsurface
// and firstpoint..lastpoint, following one another in block order.
#include <string>

#include "engine/state/control_f.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"

// The side across a face: s <-> n, e <-> w, b <-> t; 0 for a number that is no
// side.
int oppositeSide(int side);

// True for the sides (e, n, t) on which a cell is Fcell1 of its face.
bool cellIsFirstOfFace(int side);

// The per-cell tables of the face and the neighbour on `side` (1..6), and of
// corner point `corner` (1..8); nullptr for a number outside those ranges.
int* cellFaceTable(int side);
int* cellNeighbourTable(int side);
int* cellCornerTable(int corner);

// The bottom cell of column (i, j), 0 for a column without cells or a column
// outside the structured arrays.
int columnBottomCell(int i, int j);
// Writes the bottom cell of column (i, j) into zval[i][j][0].
void setColumnBottomCell(int i, int j, int cell);
// The top cell of column (i, j) (0: no cells), found by walking Ccellt.
int columnTopCell(int i, int j);
// The cells of column (i, j) counted along Ccellt.
int cellsInColumn(int i, int j);

// Visits the cells of column (i, j) from the bottom cell up through Ccellt.
// The walk stops at a link outside the cells and after NoCells cells, so a
// broken chain can never make it run away.
template <class Visit>
void forEachCellOfColumn(int i, int j, Visit&& visit);

// The reset before a grid generation builds: the counts to 0; per cell
// (0..MaxCeller-1) the side faces, the neighbours, C2Dcell, Cdeadend and
// Ctrekant; per face (0..MaxFlater-1) Fcell1, Fcell2, the side codes, the far
// cells and FaceMultiLinked; over the grid points (i = 0..ni+1, j = 0..nj+1)
// antlin, ant, StepFlag, PointMinCells, PointMaxCells and
// cellijk[i][j][0..znumber+1]; the SurfacePairs entries; the step tables of
// F 64 = 9 and the multi-neighbour lists of F 137 where they exist. Point
// coordinates, corner points and face corners are overwritten by the cells,
// not cleared. Arrays that do not exist are left out.
void resetUnstructuredGrid();

// Keeps the fine-grid counts (NoCells, NoSurfaces, NoBlocks, NoConnections)
// before two-dimensional block cells are appended.
void saveFineGridCounts();

// Consistency of the columns: for every column of the ordinary blocks, its
// cells run consecutively from zval[i][j][0] up through Ccellt, each linked
// back through Ccellb, and there are ant[i][j] of them. Returns the first
// column that breaks a rule, in words, or an empty string.
std::string checkColumnNumbering();

// Consistency of the faces 1..NoSurfaces with their cells: every face has a
// cell; its Fcell1 has it as its e, n or t face and its Fcell2 as its w, s or
// b face, on opposite sides. A face joined across a block edge (a pair of
// SurfacePairs) names the cell beyond the edge, which holds the partner face
// on that side instead. Faces of the F 137 multi-links are left out. Returns
// the first face that breaks a rule, in words, or an empty string.
std::string checkFaceSides();

template <class Visit>
void forEachCellOfColumn(int i, int j, Visit&& visit) {
    if (!Ccellt) return;
    int c = columnBottomCell(i, j);
    for (int n = 0; c >= 1 && c <= NoCells && c < MaxCeller && n < NoCells; ++n) {
        visit(c);
        c = Ccellt[c];
    }
}
