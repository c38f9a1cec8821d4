#pragma once
// Plan-view predicates of the grid code, and how the grid routines split a
// range of cells, faces or points over the thread team.
//
// E(k, m) below is the plan cross product (xm - xk)(py - yk) - (ym - yk)(px - xk)
// of the edge from vertex k to vertex m and the point (px, py): positive when
// the point lies to the left of the edge.
#include "engine/solver/parallel/chunks.h"


// 1 when E(1,2), E(2,3) and E(3,1) are all below 1e-20 (the point lies right
// of or on every edge of the clockwise triangle 1-2-3); -1 when E(1,3), E(3,2)
// and E(2,1) are all below 1e-20 (the same for the reversed triangle); else 0.
int pointInTriangleOriented(double px, double py, double x1, double y1, double x2, double y2, double x3,
                            double y3);

// 1 when the point lies strictly right of all four edges 1-2, 2-3, 3-4, 4-1
// (inside a clockwise quadrilateral), else 0.
int pointInQuadClockwise(double px, double py, double x1, double y1, double x2, double y2, double x3, double y3,
                         double x4, double y4);

// 1 when geodata point n (GeodataX/GeodataY) lies strictly left of the four
// edges 1-2-3-4-1 of the bottom face of cell c (corners Cpoint1..Cpoint4), that
// is strictly inside the cell in plan; else 0. A point on an edge is outside.
// 0 as well for a point or cell that does not exist.
int geodataPointInCell(int n, int c);

// The same test for tracer particle n (TracerX/TracerY).
int particleInCell(int n, int c);

// 1 when geodata point n lies left of or on the edges 1-2, 2-3 and 3-4 of the
// triangle TriangleX/TriangleY (vertex 4 a copy of vertex 1); else 0.
int pointInTriangle(int n);

// -1 when the vertices 1, 2, 3 of TriangleX/TriangleY run clockwise (nothing
// is flagged). Otherwise sets vertex 4 to vertex 1, sets GeodataFlag to 1 for
// every geodata point inside the triangle or on its edges (the flags of the
// other points stay) and returns 0. The points are split over the thread team
// of F 206.
int markPointsInTriangle();

// a d - b c.
double crossProduct2D(double a, double b, double c, double d);

// asin(|w3| / (|w| + 1e-20)) with w = (a, b, c) x (d, e, 0) = (-c e, c d,
// a e - b d): the angle whose sine is the vertical share of that cross product.
double vectorAngle(double a, double b, double c, double d, double e);

// --- Splitting a range over the thread team --------------------------------
// The grid loops cut their ranges into the F 206 chunks of the shared chunking
// rule (engine/solver/chunks.h) and run them with forEachChunk.

// The chunk count of the grid routines: F 206, 0 for the serial path.
int gridTeamSize();
