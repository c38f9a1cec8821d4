/*
 * Builds one list of cells from two text files of a finished run, joined by cell number. The
 * geometry comes first and fixes how many cells there are. The velocity records are then laid over
 * it, record c going to entry c - 1. A cell without a record keeps zero velocities.
 */
#include "tests/support/result_cells.h"

#include <cstdio>
#include <sstream>
#include <string>

// Corners are looked up as they are read, so POINTS has to come before CELLS; a corner number
// outside the point list throws std::out_of_range.
std::vector<ResultCell> readResultCells(const CaseDir& dir, int* found) {
    std::istringstream vtk(dir.read("ParaView3U.vtk"));
    std::string word;
    std::vector<ResultPoint> points;
    std::vector<ResultCell> cells;
    while (vtk >> word) {
        if (word == "POINTS") {
            int n = 0;
            vtk >> n >> word;
            points.resize(n);
            for (ResultPoint& p : points) vtk >> p.x >> p.y >> p.z;
        } else if (word == "CELLS") {
            int n = 0, size = 0;
            vtk >> n >> size;
            cells.resize(n);
            for (ResultCell& c : cells) {
                // With 8 corners each adds 1/8 to the centre, corners 0 to 3 add 1/4 to the bottom
                // level and 4 to 7 add 1/4 to the top.
                int corners = 0;
                vtk >> corners;
                for (int k = 0; k < corners; ++k) {
                    int p = 0;
                    vtk >> p;
                    const ResultPoint& q = points.at(p);
                    c.centre.x += q.x / corners;
                    c.centre.y += q.y / corners;
                    c.centre.z += q.z / corners;
                    (k < corners / 2 ? c.bottom : c.top) += q.z / (corners / 2);
                }
            }
            break;
        }
    }
    std::istringstream result(dir.read("result.end"));
    std::string line;
    int records = 0;
    while (std::getline(result, line)) {
        int c = 0;
        double u = 0.0, v = 0.0, w = 0.0;
        // Two converted values are enough, so v and w stay 0 on a line that ends after u.
        if (std::sscanf(line.c_str(), "C %d %lf %lf %lf", &c, &u, &v, &w) < 2) continue;
        if (c < 1 || c > static_cast<int>(cells.size())) continue;
        cells[c - 1].u = u;
        cells[c - 1].v = v;
        cells[c - 1].w = w;
        ++records;
    }
    if (found) *found = records;
    return cells;
}
