#pragma once
// Consistency checks of the unstructured grid, and the plan areas of the grid
// columns.
//
// The conventions the checks hold a grid to:
// - A cell is Fcell1 of its e, n and t faces and Fcell2 of its w, s and b
//   faces; Ftype1/Ftype2 name the side (1 s, 2 e, 3 n, 4 w, 5 b, 6 t) that the
//   face forms of that cell.
// - The corner points Fpoint1..Fpoint4 of each face of a cell are these corners
//   of the cell:
//       e: 2 3 7 6    s: 1 5 6 2    w: 1 4 8 5
//       n: 4 8 7 3    b: 1 2 3 4    t: 5 6 7 8
//   so that a face shared by two cells has the same corners from both, and its
//   normal points from Fcell1 to Fcell2.
// - Neighbours are mutual on all three axes; 0 (none) is allowed on either
//   side.
//
// The checks report and go on; none ends the process or changes the grid,
// except that a "zidido" that cannot be opened ends it with -3 (status
// "cannot open file 'zidido' ").

// Checks every cell FirstCell..LastCell (within 1..NoCells) against its
// neighbours, its faces and their corner points. Each failed test appends
// "Error %d in grid for cell %d\n" to "zidido" and writes "Error %d in grid for
// cell %d " to the status line (which shows the last error):
//   1..6       neighbours not mutual (s, n, w, e, b, t)
//   7, 8, 9    Fcell1 of the e, n, t face is not the cell
//   10, 11, 12 Fcell2 of the w, s, b face is not the cell
//   13..36     a corner of the e, s, w, n, b, t face (four codes each) differs
//              from the table above
//   100..103   a cell just above a bed cell has a w, e, s, n face of some area
//              but no neighbour there, while the bed cell has one
//   110..113   the same against the bed cell of its column (e, w, s, n)
// For grids of the second generator (F 488 above 0) only codes 1 to 36 run,
// and the tests of a side face are skipped where the cell has no face there;
// so are they for the point-stack grids (F 64 = 14, 15).
void checkGridTopology();

// Checks that cells and faces point back to each other with the right side
// codes over FirstCell..LastCell and FirstSurface..LastSurface, logs every
// mismatch ("Grid error for cell ..." / "Grid error for surface ...", a
// missing side face of a point-stack grid, F 64 = 14 or 15, excepted) and ends
// with "Have checked grid from cell %d to %d" and "... from surface %d to %d".
// Does nothing for grids of the second generator (F 488 above 0).
void checkGridConnectivity();

// ColumnArea[i][j] of every column of the blocks whose noColumns is 0: the
// plan area of the quadrilateral (i-1, j-1), (i, j-1),
// (i, j), (i-1, j) from xval and yval, 0 below 1e-20. Other columns keep
// their value.
void computeColumnAreas();
