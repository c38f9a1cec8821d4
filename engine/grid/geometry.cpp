/*
 * Decides in plan view whether points lie inside cells, quadrilaterals or triangles, from the sign
 * of one cross product per edge. The tests differ in corner order and in whether a point on an
 * edge counts. Marking geodata points first checks and closes the shared triangle, then tests the
 * points in parallel chunks. Two small vector helpers complete the set.
 */
#include "engine/grid/geometry.h"

#include <algorithm>
#include <cmath>

#include "engine/state/control_f.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/metric_arrays.h"

namespace {

// E(k, m) for the edge (xk, yk) -> (xm, ym) and the point (px, py).
double edgeSide(double xk, double yk, double xm, double ym, double px, double py) {
    // Positive when the point lies left of the edge: for (0,0) -> (1,0) and point (0,1) it gives
    // 1.
    return (xm - xk) * (py - yk) - (ym - yk) * (px - xk);
}

bool pointExists(int p) { return p >= 0 && p <= NoPoints && PointX && PointY; }

// The plan test shared by geodata points and tracer particles: strictly left
// of every edge of the bottom face 1-2-3-4-1 of cell c.
int insideBottomFace(double px, double py, int c) {
    if (c < 1 || c > NoCells || !Cpoint1) return 0;
    const int corner[5] = {Cpoint1[c], Cpoint2[c], Cpoint3[c], Cpoint4[c], Cpoint1[c]};
    for (int k = 0; k < 4; ++k) {
        if (!pointExists(corner[k]) || !pointExists(corner[k + 1])) return 0;
        const int a = corner[k], b = corner[k + 1];
        // Negating the > 0 test also rejects NaN coordinates; a point on an edge two cells share
        // is in neither.
        if (!(edgeSide(PointX[a], PointY[a], PointX[b], PointY[b], px, py) > 0)) return 0;
    }
    return 1;
}

bool geodataPointExists(int n) {
    return GeodataX && GeodataY && n >= 0 && n < NoGeodata && n < GeodataCapacity;
}

}  // namespace

// Returns 1 for corners given clockwise, -1 for anticlockwise and 0 outside; the 1e-20 margin lets
// points on an edge count.
int pointInTriangleOriented(double px, double py, double x1, double y1, double x2, double y2, double x3,
                            double y3) {
    if (edgeSide(x1, y1, x2, y2, px, py) < 1e-20 && edgeSide(x2, y2, x3, y3, px, py) < 1e-20 &&
        edgeSide(x3, y3, x1, y1, px, py) < 1e-20)
        return 1;
    if (edgeSide(x1, y1, x3, y3, px, py) < 1e-20 && edgeSide(x3, y3, x2, y2, px, py) < 1e-20 &&
        edgeSide(x2, y2, x1, y1, px, py) < 1e-20)
        return -1;
    return 0;
}

int pointInQuadClockwise(double px, double py, double x1, double y1, double x2, double y2, double x3, double y3,
                         double x4, double y4) {
    return edgeSide(x1, y1, x2, y2, px, py) < 0 && edgeSide(x2, y2, x3, y3, px, py) < 0 &&
                   edgeSide(x3, y3, x4, y4, px, py) < 0 && edgeSide(x4, y4, x1, y1, px, py) < 0
               ? 1
               : 0;
}

int geodataPointInCell(int n, int c) {
    if (!geodataPointExists(n)) return 0;
    return insideBottomFace(GeodataX[n], GeodataY[n], c);
}

int particleInCell(int n, int c) {
    if (!TracerX || !TracerY || n < 0 || n >= MaxTracerParticles) return 0;
    return insideBottomFace(TracerX[n], TracerY[n], c);
}

// Reads corner 4 as the repeat of corner 1, so the triangle must be closed beforehand; points on
// an edge count.
int pointInTriangle(int n) {
    if (!geodataPointExists(n)) return 0;
    const double px = GeodataX[n], py = GeodataY[n];
    for (int k = 1; k <= 3; ++k)
        if (!(edgeSide(TriangleX[k], TriangleY[k], TriangleX[k + 1], TriangleY[k + 1], px, py) >= 0)) return 0;
    return 1;
}

int markPointsInTriangle() {
    // A negative value means the corners run clockwise, for which the >= 0 tests would reject the
    // interior points.
    if (edgeSide(TriangleX[1], TriangleY[1], TriangleX[2], TriangleY[2], TriangleX[3], TriangleY[3]) < 0) return -1;
    TriangleX[4] = TriangleX[1];
    TriangleY[4] = TriangleY[1];
    if (!GeodataFlag) return 0;
    const int last = std::min(NoGeodata, GeodataCapacity) - 1;
    forEachChunk(0, last, gridTeamSize(), [](int, int first, int chunkLast) {
        // Flags are only set, never cleared, so marks from earlier triangles stay.
        for (int n = first; n <= chunkLast; ++n)
            if (pointInTriangle(n) == 1) GeodataFlag[n] = 1;
    });
    return 0;
}

double crossProduct2D(double a, double b, double c, double d) { return a * d - b * c; }

// Takes the cross product of (a, b, c) and (d, e, 0) and returns the angle, 0 to pi/2, between
// that normal and the horizontal plane. For (1, 0, 1) and (0, 1, 0) the normal is (-1, 0, 1),
// giving pi/4. The 1e-20 makes parallel vectors return 0 instead of dividing by zero.
double vectorAngle(double a, double b, double c, double d, double e) {
    const double w1 = -c * e, w2 = c * d, w3 = a * e - b * d;
    const double length = std::sqrt(w1 * w1 + w2 * w2 + w3 * w3);
    return std::asin(std::fabs(w3) / (length + 1e-20));
}

int gridTeamSize() { return parallelChunks(); }
