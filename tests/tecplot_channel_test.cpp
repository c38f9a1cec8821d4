// Both Tecplot files of the channel example (examples/channel, 40 x 8 columns
// of 10 cells, after a short run), written by one dispatcher call together
// with the result file and the ParaView files, and read back by VTK's own
// Tecplot reader and by meshio: they hold the grid and the velocities that
// the other files of the same call hold.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine/flow/stencils/flux_velocities.h"
#include "engine/output/output.h"
#include "engine/state/control_params.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/structured_grid.h"
#include "tests/support/case_dir.h"
#include "tests/support/channel_case.h"
#include "tests/support/tecplot_reader.h"

namespace {

// The example's control file with a short run and the output this test
// reads: the result file, both Tecplot files and both ParaView files, with
// the items V, k, z and y.
std::string controlFile() {
    std::istringstream in(channelExampleFile("control"));
    std::string text;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("K 1 ", 0) == 0) line = "K 1 30 30";
        if (line.rfind("F 329 ", 0) == 0) line = "F 329 1 0 1 0 1 1 1\nG 24 4 V 1 0 k 1 0 z 1 0 y 1 0";
        text += line + "\n";
    }
    return text;
}

struct Vec3 {
    double x, y, z;
};

// The points and one three-component field of a legacy VTK file.
std::vector<Vec3> vtkTriples(const std::string& text, const std::string& header) {
    std::istringstream in(text);
    std::vector<Vec3> values;
    std::string line;
    int count = -1;
    while (std::getline(in, line)) {
        if (line.rfind("POINT_DATA ", 0) == 0 && header != "POINTS") count = std::stoi(line.substr(11));
        if (line.rfind(header, 0) != 0) continue;
        if (header == "POINTS") count = std::stoi(line.substr(7));
        for (int n = 0; n < count; ++n) {
            Vec3 v{};
            in >> v.x >> v.y >> v.z;
            values.push_back(v);
        }
        break;
    }
    return values;
}

// u and v of every cell of the result file ("C cell u v w ...").
std::map<int, std::pair<double, double>> resultVelocities(const CaseDir& dir) {
    std::map<int, std::pair<double, double>> velocities;
    std::istringstream in(dir.read("result.end"));
    for (std::string line; std::getline(in, line);) {
        int c = 0;
        double u = 0, v = 0;
        if (std::sscanf(line.c_str(), "C %d %lf %lf", &c, &u, &v) == 3) velocities[c] = {u, v};
    }
    return velocities;
}

int countLines(const std::string& text) {
    int n = 0;
    for (char ch : text) n += ch == '\n';
    return n;
}

}  // namespace

TEST(TecplotChannel, BothFilesHoldWhatTheOtherFilesOfTheSameCallHold) {
    CaseDir dir;
    dir.write("control", controlFile());
    dir.write("koosurf", channelExampleFile("koosurf"));
    runGridAndWaterFlow();
    ASSERT_EQ(NoCells, 3200);
    ASSERT_EQ(NoPoints, 4059);
    PlotLevel = 1;  // the points of the plan file at the bed, as the ParaView plan file has them
    ASSERT_EQ(G24, 4);
    writeOutputFiles();
    // The result file, the restart file as well, holds the momentum
    // equations' own velocities; the files to be looked at show the ones the
    // face fluxes carry (flux_velocities.h), which are the reference below.
    const std::map<int, std::pair<double, double>> own = resultVelocities(dir);
    ASSERT_EQ(own.size(), 3200u);
    for (const int c : {1, 1600, 3200}) {
        EXPECT_NEAR(own.at(c).first, Cxvel[c], 1e-12) << "cell " << c;
        EXPECT_NEAR(own.at(c).second, Cyvel[c], 1e-12) << "cell " << c;
    }
    std::vector<double> u(NoCells + 1), v(NoCells + 1), w(NoCells + 1);
    fluxCellVelocities(1, NoCells, u.data(), v.data(), w.data());
    std::map<int, std::pair<double, double>> result;
    for (int c = 1; c <= NoCells; ++c) result[c] = {u[c], v[c]};

    // ---- The plan file ----
    const std::string plan = dir.read("tecplot2.dat");
    ASSERT_NE(plan.find("\nZONE I=42,J=10,F=POINT\n"), std::string::npos) << plan.substr(0, 300);
    EXPECT_EQ(countLines(plan), 4 + 420);
    const TecplotRead planRead = readTecplot(dir.path() / "tecplot2.dat");
    ASSERT_TRUE(planRead.ok) << planRead.failure;
    ASSERT_EQ(planRead.zones.size(), 1u);
    const TecplotZone& planZone = planRead.zones[0];
    EXPECT_EQ(planZone.type, "vtkStructuredGrid");
    EXPECT_EQ(planZone.points, 420);
    ASSERT_EQ(planRead.messages.size(), 1u);
    EXPECT_NE(planRead.messages[0].find("'SOLUTIONTIME' is currently unsupported"), std::string::npos);
    EXPECT_EQ(planZone.arrayNames, (std::vector<std::string>{"X1", "X2", "X3", "Ux", "Uy", "Horiz. velocity",
                                                             "Turbulent k 1 ", "Bed level", "Depth"}));
    for (const auto& [name, values] : planZone.arrays) ASSERT_EQ(values.size(), 420u) << name;

    // The ParaView plan file of the same call has the same ring of points,
    // all at the bed.
    const std::vector<Vec3> planPoints = vtkTriples(dir.read("pav2_00000.vtk"), "POINTS");
    ASSERT_EQ(planPoints.size(), 420u);
    for (std::size_t n = 0; n < 420; ++n) {
        ASSERT_NEAR(planZone.arrays.at("X1")[n], planPoints[n].x, 1e-6) << n;
        ASSERT_NEAR(planZone.arrays.at("X2")[n], planPoints[n].y, 1e-6) << n;
        ASSERT_NEAR(planZone.arrays.at("X3")[n], planPoints[n].z, 1e-6) << n;
    }
    // Interior points show the bottom cell of their column (plot level 1).
    for (const auto& [i, j] : {std::pair{2, 2}, std::pair{20, 5}, std::pair{41, 9}}) {
        const std::size_t n = static_cast<std::size_t>(j - 1) * 42 + (i - 1);
        const int cell = static_cast<int>(zval[i][j][0]);
        SCOPED_TRACE("column (" + std::to_string(i) + ", " + std::to_string(j) + "), cell " + std::to_string(cell));
        ASSERT_EQ(result.count(cell), 1u);
        EXPECT_NEAR(planZone.arrays.at("Ux")[n], result.at(cell).first, 1e-6);
        EXPECT_NEAR(planZone.arrays.at("Uy")[n], result.at(cell).second, 1e-6);
    }

    // ---- The 3-D file ----
    const std::string fe = dir.read("tecplfe.dat");
    ASSERT_NE(fe.find(" N=4059,E=3200,F=FEPOINT, ET=BRICK\n"), std::string::npos) << fe.substr(0, 300);
    const TecplotRead feRead = readTecplot(dir.path() / "tecplfe.dat", true);
    ASSERT_TRUE(feRead.ok) << feRead.failure;
    EXPECT_TRUE(feRead.messages.empty()) << feRead.messages.front();
    ASSERT_EQ(feRead.zones.size(), 1u);
    const TecplotZone& feZone = feRead.zones[0];
    EXPECT_EQ(feZone.type, "vtkUnstructuredGrid");
    EXPECT_EQ(feZone.points, 4059);
    EXPECT_EQ(feZone.cells, 3200);
    EXPECT_EQ(feZone.cellTypes, std::vector<int>{12});
    EXPECT_EQ(feRead.meshioPoints, 4059);
    EXPECT_EQ(feRead.meshioHexahedra, 3200);

    // Both 3-D files average the same cells at the same points.
    const std::string paraView = dir.read("ParaView3U.vtk");
    const std::vector<Vec3> points = vtkTriples(paraView, "POINTS"), velocity = vtkTriples(paraView, "VECTORS Velocity");
    ASSERT_EQ(points.size(), 4059u);
    ASSERT_EQ(velocity.size(), 4059u);
    for (std::size_t n = 0; n < 4059; ++n) {
        ASSERT_NEAR(feZone.arrays.at("X1")[n], points[n].x, 1e-5) << n;
        ASSERT_NEAR(feZone.arrays.at("X2")[n], points[n].y, 1e-5) << n;
        ASSERT_NEAR(feZone.arrays.at("X3")[n], points[n].z, 1e-5) << n;
        ASSERT_NEAR(feZone.arrays.at("Ux")[n], velocity[n].x, 1e-6) << n;
        ASSERT_NEAR(feZone.arrays.at("Uy")[n], velocity[n].y, 1e-6) << n;
    }

    // An interior node averages the eight cells that have it as a corner, and
    // the bed level is that of its grid point.
    int interior = 0;
    int* const corners[8] = {Cpoint1, Cpoint2, Cpoint3, Cpoint4, Cpoint5, Cpoint6, Cpoint7, Cpoint8};
    std::vector<std::vector<int>> around(NoPoints + 1);
    for (int c = 1; c <= NoCells; ++c)
        for (int k = 0; k < 8; ++k) around[corners[k][c]].push_back(c);
    for (int p = 1; p <= NoPoints; ++p) {
        if (around[p].size() != 8) continue;
        ++interior;
        double u = 0;
        for (int c : around[p]) u += result.at(c).first / 8;
        ASSERT_NEAR(feZone.arrays.at("Ux")[p - 1], u, 1e-5) << "node " << p;
    }
    EXPECT_EQ(interior, 39 * 7 * 9) << "nodes inside the grid";
    const std::vector<std::string> lines = dir.lines("tecplfe.dat");
    for (int p = 1; p <= NoPoints; ++p) {
        // The node's grid point, found by its position.
        int gi = 0, gj = 0;
        for (int i = 1; i <= 41 && gi == 0; ++i)
            for (int j = 1; j <= 9; ++j)
                if (xval[i][j] == PointX[p] && yval[i][j] == PointY[p]) {
                    gi = i;
                    gj = j;
                    break;
                }
        ASSERT_GT(gi, 0) << "node " << p << " lies on a grid point";
        std::istringstream in(lines[2 + p]);
        std::vector<double> values;
        for (double v; in >> v;) values.push_back(v);
        ASSERT_EQ(values.size(), 10u);
        char bed[32];
        std::snprintf(bed, sizeof bed, "%le", zval[gi][gj][1]);
        ASSERT_EQ(values[8], std::stod(bed)) << "node " << p;
    }
}
