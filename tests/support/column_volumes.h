#pragma once
// Whether the cells of every column fill exactly the space between the
// column's bottom and its top, whatever layering made them.
//
// Column (i, j) of an ordinary block (auxKind 0) with cells runs from its
// bottom cell zval[i][j][0] up through Ccellt. Its expected volume is its plan
// area (half the cross product of the diagonals of its bottom cell's corners)
// times the mean of its four corner heights, each from a bottom corner of the
// bottom cell to the top corner of the top cell above it. That is exact for a
// column with a parallelogram plan and vertical corner lines whose cell faces
// are bilinear, so a grid whose cells overlap, leave gaps or miss a corner
// point shows up. Run after `metric`.
#include <string>

// The expected volume of column (i, j) from its corner points; 0 for a column
// without cells.
double columnVolumeFromCorners(int i, int j);

// The first column whose summed Cvol differs from its expected volume by more
// than `relative` of it (at least of 1 m³), in words; empty when all agree.
std::string checkColumnVolumes(double relative = 1e-9);
