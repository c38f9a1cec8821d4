// The equation dumps in "zidido": the debug cell of F 218, the suspicious
// cells of the pressure correction (F 183) and a wedge cell.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/solver/solver.h"
#include "engine/state/contact.h"
#include "engine/state/control_f.h"
#include "engine/state/equation.h"
#include "engine/state/equation_arrays.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "tests/support/box_grid.h"
#include "tests/support/case_dir.h"

namespace {

std::string fixture(const std::string& name) {
    std::ifstream in(std::string(FLOXA3_SOURCE_DIR) + "/tests/cases/equation_dumps/" + name);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// Three by three columns of three cells; the middle cell of the middle
// column has all six neighbours. Every array a dump reads gets a value that
// tells its cell (or face) apart.
struct DumpGrid {
    CaseDir dir;
    BoxGrid grid;
    int middle;
    DumpGrid() : grid(shape()), middle(grid.cell(3, 3, 2)) {
        for (int c = 1; c <= NoCells; ++c) {
            Cxvel[c] = 0.5 + 0.01 * c;
            Cyvel[c] = -0.25 + 0.001 * c;
            Czvel[c] = 0.0625 * c;
            CnutH[c] = 1.5 + c;
            Ckinen[c] = 0.001 * c;
            Cepsilon[c] = 2e-5 * c;
            CinvAp[c] = 0.125 * c;
            Pres[c] = 1000.0 * c;
            Cap[c] = 10.0 + c;
            Csource[c] = 3.0 * c;
            Cae[c] = 1.0 + 0.1 * c;
            Caw[c] = 2.0 + 0.1 * c;
            Can[c] = 3.0 + 0.1 * c;
            Cas[c] = 4.0 + 0.1 * c;
            Cat[c] = 5.0 + 0.1 * c;
            Cab[c] = 6.0 + 0.1 * c;
            Cpres_res[c] = -0.004 * c;
            Croughness[c] = 0.05;
            Ctrekant[c] = c == middle ? 3 : 0;
        }
        for (int f = 1; f <= NoSurfaces; ++f) {
            Fflux[f] = 0.5 * f;
            Fflagflow[f] = f % 2;
            FvecX[f] = 0.01 * f;
            FvecY[f] = -0.02 * f;
            FvecZ[f] = 0.25 + f;
        }
        Cf = Cyvel;
        Equation = EquationV;
        Iter = 7;
    }
    static BoxGridShape shape() {
        BoxGridShape s;
        s.blocks = {BoxBlockShape{3, 3}};
        s.cellsPerColumn = 3;
        s.dx = 2.0;
        s.dy = 1.0;
        s.water = 1.5;
        return s;
    }
};

}  // namespace

TEST(EquationDumps, BugtrapWritesTheDebugCell) {
    DumpGrid g;
    cellno = g.middle;
    writeBugtrap(2);
    EXPECT_EQ(g.dir.read("zidido"), fixture("bugtrap.txt"));
}

// A debug cell that is not a cell of the grid gets one line and no dump.
TEST(EquationDumps, BugtrapOfACellOutsideTheGrid) {
    DumpGrid g;
    for (int c : {-1, NoCells + 1}) {
        g.dir.write("zidido", "");
        cellno = c;
        writeBugtrap(1);
        const std::vector<std::string> lines = linesOf(g.dir.read("zidido"));
        ASSERT_EQ(lines.size(), 1u) << c;
        EXPECT_NE(lines[0].find(std::to_string(c)), std::string::npos) << lines[0];
    }
}

// Cells past 100000 in size of the correction, or below 0.001 in Cap, are
// dumped; the limits themselves are not. F 183 goes from 1 to 99 at the first
// dump, and the scan goes on.
TEST(EquationDumps, PressureCorrectionDumpsTheSuspiciousCells) {
    DumpGrid g;
    Equation = EquationPressure;
    Cf = Cepsilon;
    for (int c = 1; c <= NoCells; ++c) {
        Cf[c] = 1.0;
        Cap[c] = 1.0;
    }
    Cf[2] = 100000.0;      // at the limit: not dumped
    Cf[5] = -100000.5;     // dumped
    Cap[9] = 0.001;        // at the limit: not dumped
    Cap[14] = 0.00099;     // dumped
    Cf[20] = 1e9;          // dumped
    FirstCell = 1;
    LastCell = NoCells;
    F183 = 1;
    writePressureCorrectionDebug();
    EXPECT_EQ(F183, 99);
    const std::vector<std::string> lines = linesOf(g.dir.read("zidido"));
    std::vector<std::string> heads;
    for (const std::string& line : lines)
        if (line.rfind("Debug, Pressure-correction", 0) == 0) heads.push_back(line);
    EXPECT_EQ(heads, (std::vector<std::string>{"Debug, Pressure-correction, l=5", "Debug, Pressure-correction, l=14",
                                               "Debug, Pressure-correction, l=20"}));
    ASSERT_EQ(lines.size(), 3u * 8u);
    // The lines of one dump, without the face numbers of the debug-cell dump.
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(lines[8 * k + 1].rfind("Cf = ", 0), 0u);
        EXPECT_EQ(lines[8 * k + 2].rfind("Velocities: ", 0), 0u);
        EXPECT_EQ(lines[8 * k + 3].rfind("Neigbours id: wsentb: ", 0), 0u);
        EXPECT_EQ(lines[8 * k + 4].rfind("Neigbours anb: wsentb: ", 0), 0u);
        EXPECT_EQ(lines[8 * k + 5].rfind("Neigbours areas: wsen: ", 0), 0u);
        EXPECT_EQ(lines[8 * k + 6].rfind("Neigbours fluxes: wsentb: ", 0), 0u);
        EXPECT_EQ(lines[8 * k + 7].rfind("Neigbours+l invAp: lwsentb: ", 0), 0u);
    }
    // A second scan with F 183 at 2 keeps it.
    F183 = 2;
    writePressureCorrectionDebug();
    EXPECT_EQ(F183, 2);
}

TEST(EquationDumps, WedgeCellDump) {
    DumpGrid g;
    setMaxResidual(EquationPressure, 0.02);
    writeBugtrapTrekant(g.middle, 3);
    const std::string text = g.dir.read("zidido");
    EXPECT_EQ(text, fixture("trekant.txt"));
    // An empty line, then the 17 lines of the dump.
    EXPECT_EQ(linesOf(text).size(), 18u);
}
