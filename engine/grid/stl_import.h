#pragma once
// An obstacle drawn as a closed ASCII STL surface ("stlfile.stl") turned into
// case files: its triangles' first vertices as geodata points ("geodata.sl")
// and, per column of block 1, the height ranges inside the surface as a
// vegetation table of high density ("vegdata.sl"). readStlFile (grid.h) runs
// the whole conversion.
#include <optional>

struct StlTriangle {
    double x[3], y[3], z[3];
};

// The level of the triangle's plane at plan point (x, y); none when the
// triangle is vertical or degenerate in plan, so that its plane gives no
// level there.
std::optional<double> stlPlaneZ(const StlTriangle& t, double x, double y);

// Orders the levels (row 0 of Bveg, time step 0) of every column of block 1
// that has a bed column, with their orientation signs (row 1), and resolves
// levels that coincide within 1e-4: two of the same sign are one crossing
// through an edge the triangles share (one is kept), two of opposite signs a
// line that only touches the surface (both go). Freed slots at the end become
// empty (-1e20).
void sortColumnLevels();
