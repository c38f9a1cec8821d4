// The plot files of a grid with a refined block hold what their names say:
// the per-block ParaView plan files hold the block of their number, and every
// node of the Tecplot 3-D file carries the mean of the cells that use it as a
// corner (the refined block's nodes too). The cells carry made-up velocities,
// distinct per cell, so that a node showing another node's cells shows it.
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/grid/bed_columns.h"
#include "engine/grid/grid.h"
#include "engine/grid/metric.h"
#include "engine/grid/unstructure.h"
#include "engine/output/output.h"
#include "engine/setup/arrays.h"
#include "engine/setup/control_reader.h"
#include "engine/setup/run/engine_state.h"
#include "engine/state/blocks.h"
#include "engine/state/control_params.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/structured_grid.h"
#include "tests/support/case_dir.h"

namespace {

// The channel of tests/cases/grid_channel (40 x 10 columns of 2 m x 1 m) with
// a refined block over columns 20..21, 5..6, generated as letter Y does.
void buildRefinedChannel(const CaseDir& dir, const std::string& more = "") {
    namespace fs = std::filesystem;
    resetEngineState();
    const fs::path example = fs::path(FLOXA3_SOURCE_DIR) / "tests" / "cases" / "grid_channel";
    fs::copy_file(example / "koosurf", dir.path() / "koosurf", fs::copy_options::overwrite_existing);
    dir.write("control",
              "T Straight channel with a refined block\nG 1 43 26 11 1\nF 64 11\nF 65 9000 30000 14000 100 1000\n"
              "F 2 YM\nF 130 20 21 5 6\n" + more);
    kread();
    ASSERT_GE(allocateUnstructuredArrays(), 0);
    readKoosurf();
    ASSERT_EQ(Unstructure(), GridGenerated) << dir.read("zidido");
    ASSERT_EQ(metric(), 0);
    BedMake();
    ASSERT_EQ(NoBlocks, 2);
    ASSERT_EQ(Blocks[2].level, 2);
}

// Velocities that differ from cell to cell and from column to column.
double madeUpU(int c) { return 0.01 * c + 0.3 * std::sin(0.7 * c); }
double madeUpV(int c) { return -0.02 * c + 0.1 * std::cos(1.3 * c); }

void fillVelocities() {
    for (int c = 1; c <= NoCells; ++c) {
        Cxvel[c] = madeUpU(c);
        Cyvel[c] = madeUpV(c);
        Czvel[c] = 0.0;
    }
}

struct FeFile {
    std::vector<std::vector<double>> nodes;  // x y z u v flag ...
    std::vector<std::vector<int>> elements;  // corners 1..8
};

FeFile readFe(const CaseDir& dir, const std::string& name) {
    FeFile fe;
    const std::vector<std::string> lines = dir.lines(name);
    std::size_t k = 0;
    while (k < lines.size() && lines[k].rfind("ZONE", 0) != 0) ++k;
    std::smatch m;
    if (k == lines.size() || !std::regex_search(lines[k], m, std::regex(R"(N=(\d+),E=(\d+))"))) return fe;
    const int n = std::stoi(m[1]), e = std::stoi(m[2]);
    for (int p = 0; p < n && ++k < lines.size(); ++p) {
        std::istringstream in(lines[k]);
        std::vector<double> v;
        for (double x; in >> x;) v.push_back(x);
        fe.nodes.push_back(v);
    }
    for (int c = 0; c < e && ++k < lines.size(); ++c) {
        std::istringstream in(lines[k]);
        std::vector<int> v;
        for (int x; in >> x;) v.push_back(x);
        fe.elements.push_back(v);
    }
    return fe;
}

}  // namespace

// Whole grid (F 268 0) and the refined block alone (F 268 2): every node's u
// and v are the mean of the cells whose element lists it, taken from the
// file's own element lines.
TEST(BlockPlotFiles, EveryTecplotNodeIsTheMeanOfTheCellsThatUseIt) {
    for (const int f268 : {0, 2}) {
        SCOPED_TRACE("F 268 " + std::to_string(f268));
        CaseDir dir;
        buildRefinedChannel(dir, "F 268 " + std::to_string(f268) + "\n");
        fillVelocities();
        ASSERT_EQ(writeTecplot3D(1), OutputWritten);
        const FeFile fe = readFe(dir, "tecplfe.dat");
        const int firstCell = f268 == 2 ? Blocks[2].cellstart : 1;
        ASSERT_EQ(static_cast<int>(fe.elements.size()), (f268 == 2 ? Blocks[2].cellend : NoCells) - firstCell + 1);
        std::map<int, std::set<int>> users;
        for (std::size_t e = 0; e < fe.elements.size(); ++e)
            for (int node : fe.elements[e]) users[node].insert(firstCell + static_cast<int>(e));
        int checked = 0, refinedChecked = 0;
        for (const auto& [node, cells] : users) {
            ASSERT_GE(node, 1);
            ASSERT_LE(node, static_cast<int>(fe.nodes.size()));
            double u = 0, v = 0;
            for (int c : cells) {
                u += madeUpU(c);
                v += madeUpV(c);
            }
            u /= static_cast<double>(cells.size());
            v /= static_cast<double>(cells.size());
            const std::vector<double>& line = fe.nodes[static_cast<std::size_t>(node - 1)];
            EXPECT_NEAR(line[3], u, 2e-6) << "node " << node;
            EXPECT_NEAR(line[4], v, 2e-6) << "node " << node;
            ++checked;
            if (*cells.begin() >= Blocks[2].cellstart) ++refinedChecked;
        }
        EXPECT_GT(refinedChecked, 100);
        EXPECT_GE(checked, refinedChecked);
    }
}

// ParaView2_n1.vtk holds block 1 (40 x 10 columns and its ring), and
// ParaView2_n2.vtk the refined block: its points span the block's own point
// lines, a few metres around the coarse columns 20..21, 5..6 of F 130.
TEST(BlockPlotFiles, EachParaViewPlanFileHoldsTheBlockOfItsNumber) {
    CaseDir dir;
    buildRefinedChannel(dir);
    fillVelocities();
    for (int b = 1; b <= 2; ++b) ASSERT_EQ(writeParaView2D(0, b), OutputWritten);
    for (int b = 1; b <= 2; ++b) {
        const GridBlock& k = Blocks[b];
        const std::vector<std::string> lines = dir.lines("ParaView2_n" + std::to_string(b) + ".vtk");
        const int ni = k.ilast - k.ifirst + 3, nj = k.jlast - k.jfirst + 3;
        ASSERT_GT(lines.size(), 6u);
        EXPECT_EQ(lines[4], "DIMENSIONS " + std::to_string(ni) + " " + std::to_string(nj) + " 1");
        double xmin = 1e9, xmax = -1e9, ymin = 1e9, ymax = -1e9;
        for (int p = 0; p < ni * nj; ++p) {
            double x = 0, y = 0, z = 0;
            ASSERT_EQ(std::sscanf(lines[static_cast<std::size_t>(6 + p)].c_str(), "%lf %lf %lf", &x, &y, &z), 3);
            xmin = std::min(xmin, x), xmax = std::max(xmax, x), ymin = std::min(ymin, y), ymax = std::max(ymax, y);
        }
        if (b == 1) {
            EXPECT_EQ(ni * nj, 42 * 12);
            EXPECT_NEAR(xmax - xmin, 80.0, 1e-6);
            EXPECT_NEAR(ymax - ymin, 10.0, 1e-6);
        } else {
            // The refined block's own point lines bound it: a few coarse
            // columns around the ones of F 130 (x 36..40 m, y 3..5 m).
            double lx = 1e9, hx = -1e9, ly = 1e9, hy = -1e9;
            for (int i = k.ifirst - 1; i <= k.ilast; ++i)
                for (int j = k.jfirst - 1; j <= k.jlast; ++j) {
                    lx = std::min(lx, xval[i][j]), hx = std::max(hx, xval[i][j]);
                    ly = std::min(ly, yval[i][j]), hy = std::max(hy, yval[i][j]);
                }
            EXPECT_NEAR(xmin, lx, 1e-6);
            EXPECT_NEAR(xmax, hx, 1e-6);
            EXPECT_NEAR(ymin, ly, 1e-6);
            EXPECT_NEAR(ymax, hy, 1e-6);
            EXPECT_LE(xmin, 36.0);
            EXPECT_GE(xmax, 40.0);
            EXPECT_LT(xmax - xmin, 10.0);
            EXPECT_LT(ymax - ymin, 5.0);
        }
    }
    EXPECT_NE(dir.read("ParaView2_n1.vtk"), dir.read("ParaView2_n2.vtk"));
}
