// The flow as the 3-D plot files show it, checked against the cells of the
// result file: the eddy viscosity of letter d is the k-epsilon value of the
// cells (at the end of a run and after a restart from its result), and the
// points on the join of a refined block show the mean of the cells that use
// them, not a stagnant line.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/case_dir.h"
#include "tests/support/sloped_channel.h"

namespace {

namespace fs = std::filesystem;

// The values of the result file's cells, by cell number.
struct CellValues {
    double u = 0, v = 0, w = 0, k = 0, epsilon = 0;
};
std::map<int, CellValues> resultCells(const CaseDir& dir, const std::string& name) {
    std::map<int, CellValues> cells;
    for (const std::string& line : dir.lines(name)) {
        int number = 0;
        CellValues c;
        double p = 0;
        if (std::sscanf(line.c_str(), "C %d %lf %lf %lf %lf %lf %lf", &number, &c.u, &c.v, &c.w, &c.k, &c.epsilon,
                        &p) == 7)
            cells[number] = c;
    }
    return cells;
}

// A 3-D plot file: its points, the corners of its cells (0-based points, cell
// n of the file being cell n + 1 of the grid) and its point fields.
struct PlotFile {
    std::vector<std::array<double, 3>> points;
    std::vector<std::vector<int>> corners;
    std::map<std::string, std::vector<double>> fields;

    // The cells (1-based) that have point p as a corner.
    std::vector<std::vector<int>> cellsOfPoints() const {
        std::vector<std::vector<int>> cells(points.size());
        for (std::size_t c = 0; c < corners.size(); ++c) {
            std::vector<int> own = corners[c];
            std::sort(own.begin(), own.end());
            own.erase(std::unique(own.begin(), own.end()), own.end());
            for (int p : own)
                if (p >= 0 && p < static_cast<int>(points.size())) cells[p].push_back(static_cast<int>(c) + 1);
        }
        return cells;
    }
};

std::vector<double> numbers(const std::string& line) {
    std::istringstream in(line);
    std::vector<double> v;
    for (double x; in >> x;) v.push_back(x);
    return v;
}

// "ParaView3U.vtk": POINTS, CELLS, the vector field and the SCALARS fields.
PlotFile readParaView(const CaseDir& dir) {
    const std::vector<std::string> lines = dir.lines("ParaView3U.vtk");
    PlotFile f;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        int n = 0, size = 0;
        char name[100];
        if (std::sscanf(lines[i].c_str(), "POINTS %d", &n) == 1) {
            for (int k = 1; k <= n; ++k) {
                const std::vector<double> v = numbers(lines[i + k]);
                f.points.push_back({v.at(0), v.at(1), v.at(2)});
            }
        } else if (std::sscanf(lines[i].c_str(), "CELLS %d %d", &n, &size) == 2) {
            for (int k = 1; k <= n; ++k) {
                const std::vector<double> v = numbers(lines[i + k]);
                f.corners.emplace_back(v.begin() + 1, v.end());
            }
        } else if (std::sscanf(lines[i].c_str(), "VECTORS %99s", name) == 1) {
            for (std::size_t k = 1; k <= f.points.size(); ++k) f.fields["Ux"].push_back(numbers(lines[i + k]).at(0));
        } else if (std::sscanf(lines[i].c_str(), "SCALARS %99s", name) == 1) {
            for (std::size_t k = 2; k <= f.points.size() + 1; ++k) f.fields[name].push_back(numbers(lines[i + k]).at(0));
        }
    }
    return f;
}

// "tecplfe.dat": the FE zone's nodes (x, y, z and the variables) and bricks
// (1-based nodes).
PlotFile readTecplot(const CaseDir& dir) {
    const std::vector<std::string> lines = dir.lines("tecplfe.dat");
    PlotFile f;
    std::vector<std::string> names;
    std::size_t i = 0;
    for (; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (line.rfind("VARIABLES", 0) == 0) {
            for (std::size_t q = line.find('"'); q != std::string::npos; q = line.find('"', line.find('"', q + 1) + 1)) {
                const std::size_t end = line.find('"', q + 1);
                if (end == std::string::npos) break;
                names.push_back(line.substr(q + 1, end - q - 1));
            }
        }
        if (line.rfind("ZONE", 0) == 0) break;
    }
    int nodes = 0, elements = 0;
    if (i >= lines.size() || std::sscanf(lines[i].substr(lines[i].find("N=")).c_str(), "N=%d,E=%d", &nodes,
                                         &elements) != 2)
        return f;
    for (int k = 1; k <= nodes; ++k) {
        const std::vector<double> v = numbers(lines[i + k]);
        f.points.push_back({v.at(0), v.at(1), v.at(2)});
        for (std::size_t n = 3; n < v.size() && n < names.size(); ++n) f.fields[names[n]].push_back(v[n]);
    }
    for (int k = 1; k <= elements; ++k) {
        std::vector<int> corners;
        for (double p : numbers(lines[i + nodes + k])) corners.push_back(static_cast<int>(p) - 1);
        f.corners.push_back(corners);
    }
    return f;
}

// The field of `file` whose name starts with `prefix`.
const std::vector<double>* fieldStarting(const PlotFile& file, const std::string& prefix) {
    for (const auto& [name, values] : file.fields)
        if (name.rfind(prefix, 0) == 0) return &values;
    return nullptr;
}

// Every point's eddy viscosity is the mean over the cells that use it of the
// k-epsilon value of the cell, 1000 kg/m3 * 0.09 k^2/epsilon plus the
// molecular 0.001 kg/(m s), to the file's print precision.
void expectKEpsilonViscosity(const PlotFile& file, const std::vector<double>& written,
                             const std::map<int, CellValues>& cells, const std::string& what) {
    ASSERT_EQ(written.size(), file.points.size()) << what;
    ASSERT_EQ(file.corners.size(), cells.size()) << what;
    const std::vector<std::vector<int>> around = file.cellsOfPoints();
    int checked = 0;
    for (std::size_t p = 0; p < file.points.size(); ++p) {
        if (around[p].empty()) continue;
        double sum = 0;
        for (int c : around[p]) {
            const CellValues& v = cells.at(c);
            sum += 90.0 * v.k * v.k / v.epsilon + 0.001;
        }
        const double expected = sum / static_cast<double>(around[p].size());
        ASSERT_NEAR(written[p], expected, 1e-5 * expected + 1e-9) << what << ", point " << p;
        ++checked;
    }
    EXPECT_GT(checked, 100) << what;
}

}  // namespace

// Letter d in the ParaView and Tecplot 3-D files of a k-epsilon channel: the
// eddy viscosity of the cells the run ends with, and the same after a restart
// from its result (before, the end of a run wrote the epsilon equation's
// diffusivity, the viscosity over 1.3, and the restart the viscosity: two
// files of one flow 30 % apart).
TEST(PlotFlowFields, EddyViscosityIsTheKEpsilonValueAtTheEndAndAfterARestart) {
    CaseDir dir;
    SlopedChannel channel = smallConvergingChannel("G 24 3 k 3 0 e 3 0 d 3 0\nF 329 1 0 0 0 1 1\n");
    writeSlopedChannel(dir, channel);
    ProgramRun run = runProgram(FLOXA3_BATCH_PATH, dir.path());
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const std::map<int, CellValues> cells = resultCells(dir, "result.end");
    ASSERT_FALSE(cells.empty());
    const PlotFile paraView = readParaView(dir), tecplot = readTecplot(dir);
    ASSERT_EQ(paraView.corners.size(), cells.size());
    ASSERT_EQ(tecplot.corners.size(), cells.size());
    ASSERT_NE(fieldStarting(paraView, "Eddy-viscosity"), nullptr);
    ASSERT_NE(fieldStarting(tecplot, "Eddy-viscosity"), nullptr);
    expectKEpsilonViscosity(paraView, *fieldStarting(paraView, "Eddy-viscosity"), cells, "ParaView, end of the run");
    expectKEpsilonViscosity(tecplot, *fieldStarting(tecplot, "Eddy-viscosity"), cells, "Tecplot, end of the run");
    const std::vector<double> first = *fieldStarting(paraView, "Eddy-viscosity");

    // The restart: the flow read from its result and the files written.
    fs::copy_file(dir.path() / "result.end", dir.path() / "result", fs::copy_options::overwrite_existing);
    fs::remove(dir.path() / "result.end");
    fs::remove(dir.path() / "ParaView3U.vtk");
    fs::remove(dir.path() / "tecplfe.dat");
    channel.letters = "YRM";
    writeSlopedChannel(dir, channel);
    run = runProgram(FLOXA3_BATCH_PATH, dir.path());
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const std::map<int, CellValues> restarted = resultCells(dir, "result.end");
    ASSERT_EQ(restarted.size(), cells.size()) << run.output;
    const PlotFile paraView2 = readParaView(dir), tecplot2 = readTecplot(dir);
    expectKEpsilonViscosity(paraView2, *fieldStarting(paraView2, "Eddy-viscosity"), restarted, "ParaView, restart");
    expectKEpsilonViscosity(tecplot2, *fieldStarting(tecplot2, "Eddy-viscosity"), restarted, "Tecplot, restart");
    // One flow, one viscosity in both files.
    const std::vector<double>& second = *fieldStarting(paraView2, "Eddy-viscosity");
    ASSERT_EQ(second.size(), first.size());
    for (std::size_t p = 0; p < first.size(); ++p) EXPECT_NEAR(second[p], first[p], 1e-5 * first[p]) << p;
}

// The example channel with a refined block (F 130) whose join at x = 35 m
// lies on block 1's cells; the join's face pairs name block 1's face first.
// Every point of block 1 on the join shows the mean of the cells that use it
// in both files (before, the ParaView file wrote velocity 0 there and the
// Tecplot file 0 or the refined block's value), and no node of the Tecplot
// file on the join is slower than the slowest cell beside it. The cells'
// velocities are those the files are made from, as the cell list of the
// same call gives them (F 48 13): the velocities the face fluxes carry,
// which beside the join part from the momentum equations' own that the
// result file keeps by 0.01 to 0.03 m/s in this short run.
TEST(PlotFlowFields, PointsOnARefinedBlocksJoinShowTheirCells) {
    CaseDir dir;
    const fs::path source = fs::path(FLOXA3_SOURCE_DIR) / "examples" / "channel";
    fs::copy_file(source / "koosurf", dir.path() / "koosurf");
    std::ifstream in(source / "control");
    std::string control;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("G 1 ", 0) == 0) line = "G 1 43 30 12 1";
        if (line.rfind("F 65 ", 0) == 0) line = "F 65 40000 120000 60000 100 1000";
        if (line.rfind("F 329 ", 0) == 0) line = "F 329 1 0 0 0 1 1";
        if (line.rfind("K 1 ", 0) == 0) line = "K 1 300 300";
        if (line.rfind("F 2 ", 0) == 0) control += "F 130 10 12 3 5\nG 24 1 u 1 0\nF 48 13\n";
        control += line + "\n";
    }
    dir.write("control", control);
    const ProgramRun run = runProgram(FLOXA3_BATCH_PATH, dir.path());
    ASSERT_EQ(run.exitCode, 0) << run.output;
    std::map<int, CellValues> cells;
    {
        std::istringstream list(dir.read("NagelPkt.dat"));
        int c = 0;
        for (std::string row; std::getline(list, row);) {
            double x, y, z, u;
            if (std::sscanf(row.c_str(), "%lf %lf %lf %lf", &x, &y, &z, &u) == 4) cells[++c].u = u;
        }
    }
    ASSERT_EQ(cells.size(), resultCells(dir, "result.end").size()) << "a velocity for every cell";
    const PlotFile paraView = readParaView(dir), tecplot = readTecplot(dir);
    ASSERT_GT(tecplot.corners.size(), paraView.corners.size()) << "the refined block is in the Tecplot file";
    const std::vector<double>& paraViewU = paraView.fields.at("Ux");
    const std::vector<double>* tecplotU = fieldStarting(tecplot, "Ux");
    ASSERT_NE(tecplotU, nullptr);

    // The slowest and fastest cell beside the join.
    double slowest = 1e30, fastest = -1e30;
    const auto onJoin = [](const std::array<double, 3>& x) { return std::fabs(x[0] - 35.0) < 1e-3; };
    const std::vector<std::vector<int>> tecplotCells = tecplot.cellsOfPoints();
    for (std::size_t p = 0; p < tecplot.points.size(); ++p)
        if (onJoin(tecplot.points[p]))
            for (int c : tecplotCells[p]) {
                slowest = std::min(slowest, cells.at(c).u);
                fastest = std::max(fastest, cells.at(c).u);
            }
    ASSERT_GT(slowest, 0.3) << "the channel flows at the join";

    const auto meanU = [&cells](const std::vector<int>& around) {
        double sum = 0;
        for (int c : around) sum += cells.at(c).u;
        return sum / static_cast<double>(around.size());
    };
    // Block 1's points: all of the ParaView file's, the first ones of the
    // Tecplot file's.
    int joinPoints = 0;
    const std::vector<std::vector<int>> paraViewCells = paraView.cellsOfPoints();
    for (std::size_t p = 0; p < paraView.points.size(); ++p) {
        if (!onJoin(paraView.points[p])) continue;
        ++joinPoints;
        ASSERT_FALSE(paraViewCells[p].empty()) << p;
        EXPECT_NEAR(paraViewU[p], meanU(paraViewCells[p]), 1e-5) << "ParaView point " << p;
        EXPECT_NEAR((*tecplotU)[p], meanU(tecplotCells[p]), 1e-5) << "Tecplot node " << p + 1;
    }
    EXPECT_GT(joinPoints, 50);
    int joinNodes = 0;
    for (std::size_t p = 0; p < tecplot.points.size(); ++p) {
        if (!onJoin(tecplot.points[p]) || tecplotCells[p].empty()) continue;
        ++joinNodes;
        EXPECT_GE((*tecplotU)[p], slowest - 1e-5) << "Tecplot node " << p + 1;
        EXPECT_LE((*tecplotU)[p], fastest + 1e-5) << "Tecplot node " << p + 1;
    }
    EXPECT_GT(joinNodes, joinPoints);
}
