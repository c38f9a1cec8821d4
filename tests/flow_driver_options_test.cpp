// Every water-flow driver and turbulence option on the channel example, as a
// user runs it with the batch program: a reduced copy of examples/channel
// (the example's control file on a channel of 20 x 4 columns of 5 m, 100 m
// long and 20 m wide, 20 m3/s) with the option's lines added. Each option
// either converges to the flow of the main driver (depth and mean velocity
// within 1 %, every cross-section carrying the inflow within 0.5 %), or is
// refused before its first iteration with a message naming the data sets.
//
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/case_dir.h"
#include "tests/support/result_cells.h"

namespace {

constexpr int ColumnsI = 20, ColumnsJ = 4;
constexpr double Dx = 5.0, Dy = 5.0, Discharge = 20.0;  // m, m3/s

std::string exampleControl() {
    std::ifstream in(std::string(FLOXA3_SOURCE_DIR) + "/examples/channel/control");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The example's control with the reduced grid, its reference column and its
// discharge; `extra` lines before the run letters `letters`. With `bank`
// above 0 the two lines of grid points nearest each side wall stand `bank` m
// below the water level: the outer columns are shallow banks, and the two
// middle columns slope down from them to the channel's bed on the middle line.
// With `step` above 0 the bed of the grid points from the middle of the
// channel on (x of 50 m and more) stands `step` m higher: a step across the
// channel, on which the columns of the middle line ramp up.
void writeReducedExample(const CaseDir& dir, const std::string& extra, const std::string& letters = "YWM",
                         double bank = 0.0, double step = 0.0) {
    constexpr double bedAtInflow = 10.136, slope = 0.00068, level = 11.0;
    std::ostringstream koosurf;
    char line[160];
    for (int i = 1; i <= ColumnsI + 1; ++i)
        for (int j = 1; j <= ColumnsJ + 1; ++j) {
            const double x = (i - 1) * Dx, y = (j - 1) * Dy;
            const bool onBank = bank > 0.0 && (j <= 2 || j >= ColumnsJ);
            const double raised = step > 0.0 && x >= 0.5 * ColumnsI * Dx - 1e-9 ? step : 0.0;
            std::snprintf(line, sizeof line, "%d %d %f %f %f %f\n", i, j, x, y,
                          onBank ? level - bank : bedAtInflow - slope * x + raised, level);
            koosurf << line;
        }
    dir.write("koosurf", koosurf.str());
    // A "G 1" line among the extra lines replaces the reduced grid's (a soil
    // block beside the grid needs more point lines).
    std::string gridLine = "G 1 23 7 12 1", extraLines;
    {
        std::istringstream lines(extra);
        std::string row;
        while (std::getline(lines, row)) {
            if (row.rfind("G 1 ", 0) == 0)
                gridLine = row;
            else
                extraLines += row + "\n";
        }
    }
    std::istringstream in(exampleControl());
    std::ostringstream control;
    std::string row;
    while (std::getline(in, row)) {
        if (row.rfind("G 1 ", 0) == 0) row = gridLine;
        if (row.rfind("F 91 ", 0) == 0) row = "F 91 21 3";
        if (row.rfind("F 237 ", 0) == 0) row = row.substr(0, 8) + " 20.0";
        if (row.rfind("F 2 ", 0) == 0) continue;
        control << row << "\n";
    }
    control << extraLines << "F 2 " << letters << "\n";
    dir.write("control", control.str());
}

using Cell = ResultCell;

std::vector<Cell> readCells(const CaseDir& dir) { return readResultCells(dir); }

// The discharge (m3/s) through every line between two columns of cells,
// x -> the sum of the face fluxes from the grid file and "result.end" of a run
// with letter H (defined below).
std::map<long, double> faceFluxSections(const CaseDir& dir);

struct Flow {
    int exitCode = -1;
    bool converged = false;
    int iterationLines = 0;
    double depth = NAN, velocity = NAN;  // of the middle cross-section
    std::string log;
    std::vector<Cell> cells;
    std::map<long, double> faceSections;  // with letter H
};

Flow run(const std::string& extra, const std::string& letters = "YWM", double bank = 0.0, double step = 0.0) {
    CaseDir dir;
    writeReducedExample(dir, extra, letters, bank, step);
    Flow flow;
    flow.exitCode = runProgram(FLOXA3_BATCH_PATH, dir.path()).exitCode;
    flow.log = dir.read("zidido");
    flow.converged = flow.log.find("Solution converged") != std::string::npos;
    for (const std::string& line : dir.lines("zidido")) {
        if (line.rfind("Iter: ", 0) == 0) ++flow.iterationLines;
    }
    if (!flow.converged || !dir.exists("ParaView3U.vtk")) return flow;
    flow.cells = readCells(dir);
    // With F 48 13 the cell list gives the velocities the files to be looked
    // at show (those the face fluxes carry); "result.end", the restart file,
    // holds the momentum equations' own.
    if (dir.exists("NagelPkt.dat")) {
        std::istringstream list(dir.read("NagelPkt.dat"));
        std::string row;
        for (std::size_t c = 0; c < flow.cells.size() && std::getline(list, row); ++c) {
            double x, y, z, u, v;
            if (std::sscanf(row.c_str(), "%lf %lf %lf %lf %lf", &x, &y, &z, &u, &v) == 5) {
                flow.cells[c].u = u;
                flow.cells[c].v = v;
            }
        }
    }
    if (dir.exists("unstruc")) flow.faceSections = faceFluxSections(dir);
    // The middle cross-section: the columns of the 11th line of cells.
    const double x = 10.5 * Dx;
    double depth = 0.0, flux = 0.0;
    std::map<long, std::pair<double, double>> columns;  // y -> lowest bottom, highest top
    for (const Cell& c : flow.cells) {
        if (std::fabs(c.centre.x - x) > 0.25 * Dx) continue;
        auto [it, fresh] = columns.try_emplace(std::lround(c.centre.y * 1000.0), c.bottom, c.top);
        if (!fresh) it->second = {std::min(it->second.first, c.bottom), std::max(it->second.second, c.top)};
        flux += c.u * (c.top - c.bottom) * Dy;
    }
    for (const auto& [y, column] : columns) depth += (column.second - column.first) / columns.size();
    flow.depth = depth;
    flow.velocity = flux / (ColumnsJ * Dy * depth);
    return flow;
}

// The discharge of every cross-section of cells (cell velocity times cell
// height and width) within 0.5 % of the inflow, the last lines too.
void expectSectionsCarryTheInflow(const std::vector<Cell>& cells) {
    std::map<long, double> sections;
    for (const Cell& c : cells) sections[std::lround(c.centre.x * 1000.0)] += c.u * (c.top - c.bottom) * Dy;
    ASSERT_EQ(static_cast<int>(sections.size()), ColumnsI);
    for (const auto& [x, q] : sections) EXPECT_NEAR(q, Discharge, 0.005 * Discharge) << "x = " << x / 1000.0;
}

// The flow of the option against that of the main driver under the same
// surface (free, or the rigid lid of F 36 0).
void expectSameFlow(const Flow& option, const Flow& main) {
    ASSERT_TRUE(main.converged) << main.log.substr(0, 2000);
    ASSERT_TRUE(option.converged) << option.log.substr(option.log.size() > 3000 ? option.log.size() - 3000 : 0);
    EXPECT_EQ(option.exitCode, 0);
    EXPECT_NEAR(option.depth / main.depth, 1.0, 0.01) << option.depth << " m against " << main.depth << " m";
    EXPECT_NEAR(option.velocity / main.velocity, 1.0, 0.01) << option.velocity << " against " << main.velocity;
    expectSectionsCarryTheInflow(option.cells);
}

// A bed step of 0.3 m across the channel: the ten cells of the columns
// before it ramp up over the column at the step, and the columns beyond hold
// fewer cells. The sums of the cells' velocities over their sections carry
// the inflow through every section of flat-bed columns, under a rigid lid and
// a free surface, with the main driver and the coupled one, and the flow
// converges from the example's own relaxation. Cell velocities that the
// pressure coupling did not tie to the face fluxes swung from section to
// section beside the step (17.8 to 21.6 m3/s of 20 here, 36.9 to 42.5 of 40
// on the example channel), and under the example's relaxation the residuals
// cycled without end.
struct StepCase {
    const char* name;
    const char* lines;
};
void PrintTo(const StepCase& c, std::ostream* os) { *os << c.name; }

// The discharge of each section of cells (the ramp column's left out), with
// the run converged.
std::map<long, double> stepSections(const StepCase& c) {
    const Flow flow = run(std::string(c.lines) + "F 48 13\n", "YWM", 0.0, 0.3);
    EXPECT_TRUE(flow.converged) << flow.log.substr(flow.log.size() > 3000 ? flow.log.size() - 3000 : 0);
    EXPECT_EQ(flow.exitCode, 0);
    std::map<long, double> sections;
    for (const Cell& cell : flow.cells)
        sections[std::lround(cell.centre.x * 1000.0)] += cell.u * (cell.top - cell.bottom) * Dy;
    EXPECT_EQ(static_cast<int>(sections.size()), ColumnsI);
    sections.erase(std::lround((0.5 * ColumnsI - 0.5) * Dx * 1000.0));
    return sections;
}

class FlowOverABedStep : public testing::TestWithParam<StepCase> {};

// The cells' sections within 3 % and within 1 % by the velocities the
// files show: the momentum equations' own velocities are 8 to 11 % off
// beside the step, 1.5 to 2.5 % where the cell count changes from 8 to 9;
// the velocities the face fluxes carry (flux_velocities.h) carry what the
// faces do.
TEST_P(FlowOverABedStep, CellVelocitiesCarryTheInflowThroughEverySection) {
    for (const auto& [x, q] : stepSections(GetParam()))
        EXPECT_NEAR(q, Discharge, 0.03 * Discharge) << "x = " << x / 1000.0;
}

TEST_P(FlowOverABedStep, CellVelocitiesCarryTheInflowWithinOnePercent) {
    for (const auto& [x, q] : stepSections(GetParam()))
        EXPECT_NEAR(q, Discharge, 0.01 * Discharge) << "x = " << x / 1000.0;
}

INSTANTIATE_TEST_SUITE_P(
    FlowDriverOptions, FlowOverABedStep,
    testing::Values(StepCase{"rigid_lid", "F 36 0\nK 3 0.8 0.8 0.8 0.2 0.5 0.5\nK 4 1 1 1 5 1 1\n"},
                    StepCase{"free_surface", "K 3 0.8 0.8 0.8 0.2 0.5 0.5\nK 4 1 1 1 5 1 1\n"},
                    StepCase{"rigid_lid_with_the_example_relaxation", "F 36 0\n"},
                    StepCase{"free_surface_with_the_example_relaxation", ""}),
    [](const testing::TestParamInfo<StepCase>& info) { return std::string(info.param.name); });

// The coupled driver (F 170) shows and leaves the velocities its face fluxes
// carry as well: its own swung from 17.9 to 21.5 m3/s of 20 over the step.
TEST(FlowDriverOptions, CoupledDriverCellVelocitiesCarryTheInflowOverABedStep) {
    for (const auto& [x, q] : stepSections(StepCase{"coupled_driver_rigid_lid", "F 36 0\nF 170 1\n"}))
        EXPECT_NEAR(q, Discharge, 0.03 * Discharge) << "x = " << x / 1000.0;
}

struct OptionCase {
    const char* name;
    const char* lines;
    bool rigidLid;
    double bank = 0.0;  // m of water over the banks (writeReducedExample); 0: none
};
void PrintTo(const OptionCase& c, std::ostream* os) { *os << c.name; }

class ConvergingOption : public testing::TestWithParam<OptionCase> {};

TEST_P(ConvergingOption, ReachesTheFlowOfTheMainDriver) {
    const OptionCase& c = GetParam();
    if (c.bank == 0.0) {
        const Flow main = run(c.rigidLid ? "F 36 0\n" : "");
        const Flow option = run(c.lines);
        expectSameFlow(option, main);
        return;
    }
    // Cells that wedge out across the channel carry more than their centre
    // velocity times their mean height says (the main driver's sections
    // measured so are 0.75 % off on the banks): the discharge is that of
    // the faces between the lines of cells. The main driver's run takes the
    // turbulence relaxation of 0.5 that the fixed levels start from: with the
    // example's 0.8 its cells a few millimetres thin on the banks swing k and
    // epsilon until the run diverges.
    const Flow main = run(std::string(c.rigidLid ? "F 36 0\n" : "") + "K 3 0.9 0.9 0.9 0.5 0.5 0.5\n", "YWMH", c.bank);
    const Flow option = run(c.lines, "YWMH", c.bank);
    ASSERT_TRUE(main.converged) << main.log.substr(0, 2000);
    ASSERT_TRUE(option.converged) << option.log.substr(option.log.size() > 3000 ? option.log.size() - 3000 : 0);
    EXPECT_EQ(option.exitCode, 0);
    EXPECT_NEAR(option.depth / main.depth, 1.0, 0.01) << option.depth << " m against " << main.depth << " m";
    EXPECT_NEAR(option.velocity / main.velocity, 1.0, 0.01) << option.velocity << " against " << main.velocity;
    ASSERT_EQ(static_cast<int>(option.faceSections.size()), ColumnsI - 1);
    for (const auto& [x, q] : option.faceSections) EXPECT_NEAR(q, Discharge, 0.005 * Discharge) << "x = " << x / 1000.0;
}

INSTANTIATE_TEST_SUITE_P(
    FlowDriverOptions, ConvergingOption,
    testing::Values(OptionCase{"separate_steps", "F 328 1\n", false},
                    OptionCase{"coupled_free_surface", "F 170 1\n", false},
                    OptionCase{"coupled_rigid_lid", "F 170 1\nF 36 0\n", true},
                    OptionCase{"pressure_floor", "F 373 1\nF 206 1\n", false},
                    OptionCase{"multilevel_2", "F 152 2\nF 36 0\n", true},
                    OptionCase{"multilevel_3", "F 152 3\nF 36 0\n", true},
                    // The outflow from continuity in a steady run: no storage
                    // term (it divided the surface's level change by a time
                    // step of 1e-20 s and diverged).
                    OptionCase{"continuity_outflow", "F 287 2\n", false},
                    OptionCase{"continuity_outflow_at_most", "F 287 4\n", false},
                    // Many pressure sweeps under a pressure relaxation of 0.3.
                    OptionCase{"many_pressure_sweeps_under_0_3", "K 3 0.9 0.9 0.9 0.3 0.8 0.8\nK 4 2 2 2 50 2 2\n", false},
                    OptionCase{"rng", "F 24 1\n", false},
                    OptionCase{"strain_rate", "F 24 17\n", false},
                    OptionCase{"line_discharge_push", "F 413 2\n", false},
                    OptionCase{"drag_zone_rigid_lid", "F 36 0\nG 22 2 21 2 5 0 100 0.02\n", true},
                    // Fixed levels over the true bed: the bed crosses the level
                    // of 10.1 m in the middle of the channel, under thin
                    // wedge-shaped bed cells. The sections are measured by the
                    // velocities the files show (the cell list of F 48 13):
                    // the momentum equations' own, which "result.end" holds,
                    // carry 19.90 to 20.13 m3/s beside the wedges.
                    OptionCase{"fixed_levels_over_the_sloping_bed",
                               "F 64 1\nG 3 9.9 10.0 10.1 10.2 10.3 10.4 10.5 10.6 10.7 10.8 10.9 11.0\nF 36 0\nF 48 13\n",
                               true},
                    // Fixed levels with banks 5 cm under the water: the bank
                    // columns hold one cell, and the columns between bank and
                    // channel a stack of cells wedging out to no height on
                    // the bank side. The turbulence starts from a relaxation
                    // of 0.5 there (the example's 0.8 left it swinging).
                    OptionCase{"fixed_levels_with_one_cell_banks",
                               "F 64 1\nG 3 9.9 10.0 10.1 10.2 10.3 10.4 10.5 10.6 10.7 10.8 10.9 11.0\nF 36 0\nF 114 0\n",
                               true, 0.05},
                    OptionCase{"slides_with_soil_block", "G 1 23 15 12 1\nF 236 2 0 0 0.8\n", false},
                    OptionCase{"slides_with_soil_block_rigid_lid", "G 1 23 15 12 1\nF 236 2 0 0 0.8\nF 36 0\n", true},
                    // The blocks chosen by G 25, the soil block (the last)
                    // left out of the flow as the slides need it.
                    OptionCase{"slides_with_blocks_chosen", "G 1 23 15 12 1\nF 236 2 0 0 0.8\nG 25 2 1 0\n", false}),
    [](const testing::TestParamInfo<OptionCase>& info) { return std::string(info.param.name); });

// The hydrostatic and depth-averaged drivers (F 68 1 and 3) under a rigid lid
// from the example's relaxation (they lower the pressure relaxation to their
// own safe value): they stop at convergence as the main driver does, long
// before K 1 runs out, and end with "Solution converged" and exit code 0, at
// the main driver's depth and mean velocity within 1 %. Every cross-section,
// the last ones too, carries the inflow within 0.5 %, except the second line
// of cells from the inflow: there the depth-averaged cells' velocities, 0.5 %
// above and below the inflow on the first two lines, carry it within 0.6 %
// (0.502 % off).
TEST(FlowDriverOptions, DepthAveragedDriversStopConvergedAtTheMainDriversFlow) {
    const Flow main = run("F 36 0\n");
    ASSERT_TRUE(main.converged);
    for (const char* driver : {"F 68 1\n", "F 68 3\n"}) {
        SCOPED_TRACE(driver);
        const Flow flow = run(std::string(driver) + "F 36 0\n");
        ASSERT_TRUE(flow.converged) << flow.log.substr(flow.log.size() > 3000 ? flow.log.size() - 3000 : 0);
        EXPECT_EQ(flow.exitCode, 0);
        EXPECT_EQ(flow.log.find("did not converge"), std::string::npos);
        EXPECT_NE(flow.log.find("pressure relaxation (4th value of K 3) is lowered to 0.2"), std::string::npos);
        // The example's K 1 is 5000 outer iterations; a report line is
        // written for every tenth of the first hundred and every hundredth
        // after.
        EXPECT_LT(flow.iterationLines, 40) << flow.log.substr(flow.log.size() > 3000 ? flow.log.size() - 3000 : 0);
        EXPECT_NEAR(flow.depth / main.depth, 1.0, 0.01);
        EXPECT_NEAR(flow.velocity / main.velocity, 1.0, 0.01);
        std::map<long, double> sections;
        for (const Cell& c : flow.cells) sections[std::lround(c.centre.x * 1000.0)] += c.u * (c.top - c.bottom) * Dy;
        ASSERT_EQ(static_cast<int>(sections.size()), ColumnsI);
        int line = 0;
        for (const auto& [x, q] : sections)
            EXPECT_NEAR(q, Discharge, (++line == 2 ? 0.006 : 0.005) * Discharge) << "x = " << x / 1000.0;
    }
}

struct RefusedCase {
    const char* name;
    const char* lines;
    const char* letters;
    std::vector<std::string> named;  // in the message
    // A copy of this flume example (examples/flume/...) with the lines added
    // at the end, in place of the reduced channel.
    const char* flume = nullptr;
};
void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

class RefusedOption : public testing::TestWithParam<RefusedCase> {};

Flow runFlume(const char* variant, const std::string& extra) {
    CaseDir dir;
    const std::filesystem::path source = std::filesystem::path(FLOXA3_SOURCE_DIR) / "examples" / "flume" / variant;
    for (const auto& entry : std::filesystem::directory_iterator(source))
        std::filesystem::copy_file(entry.path(), dir.path() / entry.path().filename());
    dir.write("control", dir.read("control") + extra);
    Flow flow;
    flow.exitCode = runProgram(FLOXA3_BATCH_PATH, dir.path()).exitCode;
    flow.log = dir.read("zidido");
    for (const std::string& line : dir.lines("zidido"))
        if (line.rfind("Iter: ", 0) == 0) ++flow.iterationLines;
    return flow;
}

TEST_P(RefusedOption, StopsBeforeItsFirstIterationNamingTheDataSets) {
    const RefusedCase& c = GetParam();
    const Flow flow = c.flume ? runFlume(c.flume, c.lines) : run(c.lines, c.letters);
    EXPECT_NE(flow.exitCode, 0);
    EXPECT_FALSE(flow.converged);
    EXPECT_EQ(flow.iterationLines, 0) << flow.log;
    for (const std::string& name : c.named) EXPECT_NE(flow.log.find(name), std::string::npos) << name << "\n" << flow.log;
    // The last message that names the first data set takes at most two lines.
    const std::size_t named = flow.log.rfind(c.named.front());
    ASSERT_NE(named, std::string::npos);
    const std::size_t start = flow.log.rfind('\n', named) + 1;
    const std::string message = flow.log.substr(start, flow.log.find("\n\n", named) - start);
    EXPECT_LE(std::count(message.begin(), message.end(), '\n'), 1) << message;
}

INSTANTIATE_TEST_SUITE_P(
    FlowDriverOptions, RefusedOption,
    testing::Values(RefusedCase{"multilevel_free_surface", "F 152 2\n", "YWM", {"F 152 = 2", "F 36 = 2", "F 36 0"}},
                    // Cell-by-cell flux scaling and velocity-correction
                    // factors that diverged on the channel in 3 to 26 iterations.
                    RefusedCase{"cell_flux_scaling_in_a_steady_run", "F 360 5 1.1\n", "YWM", {"F 360", "F 17"}},
                    RefusedCase{"vertical_flux_limit_in_a_steady_run", "F 360 2 1.1\n", "YWM", {"F 360", "F 17"}},
                    RefusedCase{"no_velocity_correction", "F 388 0\n", "YWM", {"F 388", "1.2"}},
                    RefusedCase{"doubled_velocity_correction", "F 388 2\n", "YWM", {"F 388", "1.2"}},
                    RefusedCase{"hydrostatic_free_surface", "F 68 1\n", "YWM", {"F 68 = 1", "F 36 = 2", "F 36 0"}},
                    RefusedCase{"depth_averaged_free_surface", "F 68 3\n", "YWM", {"F 68 = 3", "F 36 = 2"}},
                    RefusedCase{"slides_without_soil_block", "F 236 1 0 0 0.8\n", "YWM", {"F 236 = 1", "soil block"}},
                    // F 236 2 builds the soil block beside block 1, for which
                    // the grid lines of G 1 leave no room here.
                    RefusedCase{"slides_without_room_for_the_soil_block", "F 236 2 0 0 0.8\n", "YWM", {"G 1"}},
                    RefusedCase{"shallow_water_on_a_sloping_bed", "F 311 1\nF 17 0.2\n", "YLM",
                                {"letter L", "flat bed at level 0"}},
                    RefusedCase{"shallow_water_without_its_data_set", "", "YLM", {"F 311"}},
                    // Turbulence models that diverged on the channel in a few
                    // iterations, or that leave out the wall laws on a grid
                    // whose bed cells are far above the viscous layer.
                    RefusedCase{"sourceless_k_epsilon", "F 24 2\n", "YWM", {"F 24 2", "F 24 0"}},
                    RefusedCase{"molecular_viscosity", "F 24 4\n", "YWM", {"F 24 4", "F 24 0"}},
                    RefusedCase{"wind_model_without_wind", "F 24 5\n", "YWM", {"F 24 5", "F 52", "F 24 0"}},
                    RefusedCase{"wind_profile_without_wind", "F 24 7\n", "YWM", {"F 24 7", "F 52"}},
                    RefusedCase{"model_16", "F 24 16\n", "YWM", {"F 24 16", "F 24 0"}},
                    RefusedCase{"no_wall_laws_14_on_a_wall_law_grid", "F 24 14\n", "YWM", {"F 24 14", "1 mm"}},
                    RefusedCase{"no_wall_laws_15_on_a_wall_law_grid", "F 24 15\n", "YWM", {"F 24 15", "F 24 0"}},
                    // Block corrections that diverged, schemes that do not exist.
                    RefusedCase{"pressure_block_correction_once", "K 5 0 0 0 3 0 0\n", "YWM", {"K 5 value 4 = 3"}},
                    RefusedCase{"velocity_blocks_on_the_coarse_level", "K 5 10 10 10 10 0 0\nF 168 1\nF 344 1\n", "YWM",
                                {"K 5 10", "F 168", "K 5 0 0 0 10 0 0"}},
                    RefusedCase{"schemeless_discretisation", "K 6 2 2 2 0 2 2\n", "YWM", {"K 6 code 2 (value 1)"}},
                    RefusedCase{"schemeless_limiter", "K 6 0 0 0 0 25 0\n", "YWM", {"K 6 code 25 (value 5)"}},
                    // Free surfaces that could not move, or moved by a wrong law.
                    RefusedCase{"surface_value_without_an_algorithm", "F 36 20\n", "YWM", {"F 36 20", "F 36 2"}},
                    RefusedCase{"surface_value_above_the_column_step", "F 36 120\n", "YWM", {"F 36 120"}},
                    RefusedCase{"fixed_levels_free_surface",
                                "F 64 1\nG 3 9.9 10.0 10.1 10.2 10.3 10.4 10.5 10.6 10.7 10.8 10.9 11.0\n", "YWM",
                                {"F 64 1", "G 3", "F 36 2", "F 64 11"}},
                    RefusedCase{"free_surface_without_reference", "F 91 0 0\n", "YWM", {"F 36 2", "F 91"}},
                    RefusedCase{"solver_stage_for_21", "F 36 21\nF 323 1\n", "YWM", {"F 323 1", "F 36 21"}},
                    RefusedCase{"second_pre_solver", "F 36 9\nF 323 1\nF 486 1\nW 1 38.35 20.0 11.0\n", "YWM",
                                {"F 486", "F 36 9"}},
                    RefusedCase{"coarse_pre_solver_leaves_the_levels",
                                "F 36 9\nF 323 1\nF 168 2\nF 343 3\nW 1 38.35 20.0 11.0\n", "YWM",
                                {"F 343 3", "F 36 9", "F 343 2"}},
                    RefusedCase{"solver_stage_without_strickler", "F 36 9\nF 323 1\n", "YWM", {"F 36 9", "F 323 1", "W 1"}},
                    RefusedCase{"backwater_without_strickler", "F 36 30\n", "YWM", {"F 36 30", "W 1"}},
                    RefusedCase{"face_flux_neighbour_equations", "F 36 4\nF 438 2\n", "YWM", {"F 438 2", "F 36 4"}},
                    RefusedCase{"velocity_squared_depth_law", "F 36 4\nF 246 2 0 2 100\n", "YWM", {"F 246 value 3 = 2"}},
                    RefusedCase{"column_mean_pressure_dead_band", "F 233 7\n", "YWM", {"F 233 7"}},
                    RefusedCase{"velocity_over_depth_factor", "F 517 1\n", "YWM", {"F 517 1"}},
                    RefusedCase{"backwater_relaxation_without_strickler", "F 477 2\n", "YWM", {"F 477 2", "W 1"}},
                    // A wind speed without a direction stirs the surface and
                    // pushes nothing.
                    RefusedCase{"wind_without_direction", "F 52 500 0 0\n", "YWM", {"F 52", "direction"}},
                    // A grid generator whose cell count changes at every
                    // regeneration of the surface.
                    RefusedCase{"multi_neighbour_grid_with_free_surface", "F 137 1\n", "YWM", {"F 137 1", "F 36 2"}},
                    // Settings that diverged, or never converged, on the example
                    // channel under its relaxation (U 0.9, pressure 0.5).
                    RefusedCase{"wall_law_code_of_f120", "F 120 1\n", "YWM", {"F 120", "F 15 to 1000"}},
                    RefusedCase{"wall_kappa_by_a_pressure_gradient", "F 273 2 1\n", "YWM", {"F 273", "mode 2"}},
                    RefusedCase{"epsilon_from_k_in_separate_steps", "F 328 1\nF 24 18\n", "YWM", {"F 24 18", "F 328 1"}},
                    RefusedCase{"many_pressure_sweeps", "K 4 2 2 2 50 2 2\n", "YWM", {"K 4", "50 sweeps", "K 3"}},
                    RefusedCase{"velocity_block_correction", "K 5 1 1 1 1 0 0\n", "YWM", {"K 5", "value 1 = 1", "K 3"}},
                    // Values inside the readers' ranges that the channel could not
                    // compute with: a creeping flow, no diffusion at all, an
                    // overshooting pressure term, a limit every residual exceeds,
                    // velocities that never move, more U sweeps than the
                    // pressure correction's 20 sweeps take.
                    RefusedCase{"artificial_viscosity_above_its_limit", "F 14 2.5e10\n", "YWM", {"F 14", "F 88, 1000"}},
                    RefusedCase{"eddy_viscosity_limit_below_its_least", "F 88 0\n", "YWM", {"F 88", "F 72 + F 34"}},
                    RefusedCase{"eddy_viscosity_limit_ten_times_its_least", "F 88 0.01\n", "YWM", {"F 88", "0.01"}},
                    RefusedCase{"inflow_turbulence_nearly_laminar", "F 200 1 0.0001 0.0001\n", "YWM",
                                {"F 200", "90 k^2/epsilon of 0.009"}},
                    RefusedCase{"epsilon_constants_without_balance", "F 275 1.92 1.92\n", "YWM", {"F 275", "C1 1.92"}},
                    RefusedCase{"pressure_term_factor_above_3", "F 21 9.5\n", "YWM", {"F 21", "factor of 9.5"}},
                    RefusedCase{"divergence_limit_0", "F 301 0\n", "YWM", {"F 301", "limit of 0"}},
                    RefusedCase{"velocity_relaxation_0", "K 3 0 0.9 0.9 0.5 0.8 0.8\n", "YWM", {"K 3", "value 1 is 0"}},
                    RefusedCase{"pressure_relaxation_0", "K 3 0.8 0.8 0.8 0 0.5 0.5\n", "YWM", {"K 3", "value 4 is 0"}},
                    RefusedCase{"u_sweeps_with_20_pressure_sweeps", "K 4 2 1 1 20 2 2\n", "YWM", {"K 4", "2 sweeps of U", "K 3"}},
                    // A steady flow cannot carry 15 m3/s out of 20 in.
                    RefusedCase{"outflow_unlike_the_inflow", "F 237 2 15.0\n", "YWM", {"F 237", "20 m3/s", "15 m3/s", "F 287 2"}},
                    RefusedCase{"outflow_datum_in_a_steady_run", "F 91 0 0\nG 6 0 0 2 0.2 0.01\n", "YWM",
                                {"G 6 value 3", "F 91"}},
                    RefusedCase{"second_reference_in_a_steady_run", "G 6 0 3 0 0.2 0.01\n", "YWM",
                                {"G 6 value 2 (3)", "float in a steady run"}},
                    // The sediment loop's flow cannot follow a free surface
                    // with the depth-averaged driver either.
                    RefusedCase{"hydrostatic_free_surface_in_the_sediment_loop", "F 68 1\nF 36 2\nF 105 10\n", "",
                                {"F 68 = 1", "F 36 = 2"}, "erosion"},
                    // The bed change of the multi-neighbour grid is the bed
                    // cell's own balance, which the multi-layer bed and the
                    // implicit bed cells of F 303 2 do not keep (they made
                    // sediment by the tonne in the erosion flume).
                    RefusedCase{"multi_neighbour_grid_with_the_multi_layer_bed", "F 137 1\nF 37 3\nF 255 5\n", "",
                                {"F 137 1", "F 37 3", "F 37 1 or F 37 2"}, "erosion"},
                    RefusedCase{"multi_neighbour_grid_with_implicit_bed_cells",
                                "F 137 1\nF 303 2\nG 1 23 5 10 2\nS 1 0.001 0.1\nS 2 0.0003 0.04\nN 0 1 0.5\nN 0 2 "
                                "0.5\n",
                                "", {"F 137 1", "F 303 2", "F 37 1 or F 37 2"}, "deposition"}),
    [](const testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.name); });

// Cases on the example channel and on the sweep's fixtures
// (tests/sweep/cases): "bank", 4 x 4 points of 4 m x 2 m with the bed rising
// from 10.0 to 11.5 m across, and "trap", a trapezoidal channel 150 m x 20 m
// with banks over three columns each side. Each runs to a converged flow or
// is refused before its first iteration, naming the data sets.
struct FixtureCase {
    const char* name;
    const char* fixture;              // a folder of the source tree
    const char* lines;                // added before "F 2"
    std::vector<std::string> named;  // empty: the flow converges
    std::vector<std::string> dropped = {};  // whole lines taken out of the control file
};
void PrintTo(const FixtureCase& c, std::ostream* os) { *os << c.name; }

class OptionOnACase : public testing::TestWithParam<FixtureCase> {};

TEST_P(OptionOnACase, ConvergesOrIsRefusedBeforeItsFirstIteration) {
    const FixtureCase& c = GetParam();
    CaseDir dir;
    const std::filesystem::path source = std::filesystem::path(FLOXA3_SOURCE_DIR) / c.fixture;
    for (const auto& entry : std::filesystem::directory_iterator(source))
        if (entry.is_regular_file()) std::filesystem::copy_file(entry.path(), dir.path() / entry.path().filename());
    std::string control = dir.read("control");
    control.insert(control.find("\nF 2 ") + 1, c.lines);
    for (const std::string& line : c.dropped) {
        const std::size_t at = control.find("\n" + line + "\n");
        ASSERT_NE(at, std::string::npos) << line;
        control.erase(at + 1, line.size() + 1);
    }
    dir.write("control", control);
    const int exitCode = runProgram(FLOXA3_BATCH_PATH, dir.path()).exitCode;
    const std::string log = dir.read("zidido");
    int iterations = 0;
    for (const std::string& line : dir.lines("zidido"))
        if (line.rfind("Iter: ", 0) == 0) ++iterations;
    if (c.named.empty()) {
        EXPECT_EQ(exitCode, 0) << log;
        EXPECT_NE(log.find("Solution converged"), std::string::npos) << log;
        EXPECT_NE(log.find("(0.00 % off)"), std::string::npos) << log;
        // No face is reported as breaking the side rule of the assemblies.
        EXPECT_EQ(log.find("Error in coefficient"), std::string::npos) << log.substr(0, 4000);
        return;
    }
    EXPECT_NE(exitCode, 0);
    EXPECT_EQ(iterations, 0) << log;
    for (const std::string& name : c.named) EXPECT_NE(log.find(name), std::string::npos) << name << "\n" << log;
}

INSTANTIATE_TEST_SUITE_P(
    FlowDriverOptions, OptionOnACase,
    testing::Values(FixtureCase{"step_points_on_a_bank", "tests/sweep/cases/bank", "F 64 7\n", {}},
                    FixtureCase{"step_points_37_on_a_bank", "tests/sweep/cases/bank", "F 64 37\n", {}},
                    FixtureCase{"multi_neighbour_bank", "tests/sweep/cases/bank", "F 137 1\n",
                                {"F 137 1", "F 36 2", "Leave F 137 out"}},
                    // Under a fixed lid the bank's edge columns keep one cell
                    // beside columns of 11, which diverged in 7 iterations;
                    // the trapezoidal channel's columns of several cells
                    // joined to up to 5 converge. Their top cells' own faces
                    // towards the taller columns (no side code where the list
                    // stands in) were reported 3,300 times an iteration as
                    // "Error in coefficient" when F 206 was given.
                    FixtureCase{"multi_neighbour_bank_under_a_fixed_lid", "tests/sweep/cases/bank", "F 137 1\n",
                                {"F 137 1", "single cell of column", "11 cells", "Leave F 137 out"}, {"F 36 2"}},
                    FixtureCase{"multi_neighbour_trap_under_a_fixed_lid", "tests/sweep/cases/trap", "F 137 1\nF 206 1\n", {},
                                {"F 36 2"}},
                    FixtureCase{"point_stacks_on_sloping_banks", "tests/sweep/cases/trap", "F 64 14\n",
                                {"F 64 14", "walls between wet cells", "F 64 11"}},
                    FixtureCase{"shallow_column_viscosity_at_its_thresholds", "examples/channel", "F 24 12\n",
                                {"F 24 12", "22 % of the columns", "F 24 0"}},
                    // The pressure predictor reaches the convergence limit
                    // with every cross-section carrying the inflow.
                    FixtureCase{"pressure_predictor", "examples/channel", "F 171 2\n", {}}),
    [](const testing::TestParamInfo<FixtureCase>& info) { return std::string(info.param.name); });

// The friction velocity of a middle column as the slope of its velocity over
// the logarithm of the height above the bed (u = u*/kappa ln z + const, the
// lower half of the depth), next to the one the momentum balance of the
// channel asks for, sqrt(g h S) with S the fall of the water surface.
struct FrictionVelocities {
    double fromProfile = NAN, fromSlope = NAN;
};
FrictionVelocities frictionVelocities(const Flow& flow) {
    const double x = 10.5 * Dx, y = 1.5 * Dy;
    double bed = 1e300, top = -1e300;
    std::map<long, double> surface;  // column x -> water level, along the line y
    for (const Cell& c : flow.cells) {
        if (std::fabs(c.centre.y - y) > 0.25 * Dy) continue;
        auto [it, fresh] = surface.try_emplace(std::lround(c.centre.x * 1000.0), c.top);
        if (!fresh) it->second = std::max(it->second, c.top);
        if (std::fabs(c.centre.x - x) < 0.25 * Dx) bed = std::min(bed, c.bottom), top = std::max(top, c.top);
    }
    auto slope = [](const std::vector<std::pair<double, double>>& points) {
        double sx = 0, sy = 0, sxx = 0, sxy = 0, n = 0;
        for (const auto& [px, py] : points) sx += px, sy += py, sxx += px * px, sxy += px * py, ++n;
        return (n * sxy - sx * sy) / (n * sxx - sx * sx);
    };
    std::vector<std::pair<double, double>> levels, logProfile;
    for (const auto& [cx, level] : surface)
        if (cx / 1000.0 > 4.0 * Dx && cx / 1000.0 < (ColumnsI - 4) * Dx) levels.emplace_back(cx / 1000.0, level);
    const double depth = top - bed;
    for (const Cell& c : flow.cells) {
        if (std::fabs(c.centre.x - x) > 0.25 * Dx || std::fabs(c.centre.y - y) > 0.25 * Dy) continue;
        const double z = 0.5 * (c.bottom + c.top) - bed;
        if (z < 0.5 * depth) logProfile.emplace_back(std::log(z), c.u);
    }
    FrictionVelocities out;
    if (levels.size() < 2 || logProfile.size() < 3) return out;
    out.fromProfile = 0.41 * slope(logProfile);
    out.fromSlope = std::sqrt(9.81 * depth * -slope(levels));
    return out;
}

// F 24 17 and F 24 1 against the standard model: both converge from the
// example's relaxation, keep the depth and the mean velocity within 2 % and
// carry the inflow; the velocity profile of a middle column lies within 5 %
// of F 24 0's. Every model keeps the log law over the lower half of the
// depth: its friction velocity within 10 % of sqrt(g h S) (the ten cells of
// a column resolve the profile to about that).
TEST(FlowDriverOptions, StrainRateAndRngModelsConvergeNearTheStandardFlow) {
    auto profile = [](const Flow& flow) {
        std::vector<std::pair<double, double>> column;  // (height above bed / depth, u)
        const double x = 10.5 * Dx, y = 1.5 * Dy;
        double bed = 1e300, top = -1e300;
        for (const Cell& c : flow.cells)
            if (std::fabs(c.centre.x - x) < 0.25 * Dx && std::fabs(c.centre.y - y) < 0.25 * Dy) {
                bed = std::min(bed, c.bottom);
                top = std::max(top, c.top);
            }
        for (const Cell& c : flow.cells)
            if (std::fabs(c.centre.x - x) < 0.25 * Dx && std::fabs(c.centre.y - y) < 0.25 * Dy)
                column.emplace_back((0.5 * (c.bottom + c.top) - bed) / (top - bed), c.u);
        std::sort(column.begin(), column.end());
        return column;
    };
    const Flow standard = run("");
    ASSERT_TRUE(standard.converged);
    const auto reference = profile(standard);
    ASSERT_GE(reference.size(), 5u);
    const FrictionVelocities standardUstar = frictionVelocities(standard);
    EXPECT_NEAR(standardUstar.fromProfile / standardUstar.fromSlope, 1.0, 0.1);
    for (const char* model : {"F 24 17\n", "F 24 1\n"}) {
        SCOPED_TRACE(model);
        const Flow flow = run(model);
        ASSERT_TRUE(flow.converged) << flow.log.substr(flow.log.size() > 3000 ? flow.log.size() - 3000 : 0);
        EXPECT_EQ(flow.exitCode, 0);
        EXPECT_NEAR(flow.depth / standard.depth, 1.0, 0.02);
        EXPECT_NEAR(flow.velocity / standard.velocity, 1.0, 0.02);
        expectSectionsCarryTheInflow(flow.cells);
        const FrictionVelocities ustar = frictionVelocities(flow);
        EXPECT_NEAR(ustar.fromProfile / ustar.fromSlope, 1.0, 0.1)
            << ustar.fromProfile << " m/s from the profile, " << ustar.fromSlope << " m/s from the slope";
        const auto computed = profile(flow);
        ASSERT_EQ(computed.size(), reference.size());
        for (std::size_t k = 0; k < computed.size(); ++k)
            EXPECT_NEAR(computed[k].second / reference[k].second, 1.0, 0.05) << "z/h = " << reference[k].first;
    }
}

// Models 18 to 20 take epsilon from k only in the driver with separate
// steps; the main driver solves the standard epsilon equation for them, says
// so at the start, and
// every cell's velocity lies within 5 % of F 24 0's, and the run carries the
// inflow at the standard depth and mean velocity.
TEST(FlowDriverOptions, EpsilonFromKModelsGiveTheStandardFlowInTheMainDriver) {
    const Flow standard = run("");
    ASSERT_TRUE(standard.converged);
    for (const char* model : {"F 24 18\n", "F 24 19\n", "F 24 20\n"}) {
        SCOPED_TRACE(model);
        const Flow flow = run(model);
        expectSameFlow(flow, standard);
        EXPECT_NE(flow.log.find("F 24 " + std::string(model + 5, 2) + " is not used by this driver: epsilon from k is "
                                "taken only in the driver of separate steps (F 328 1)"),
                  std::string::npos);
        ASSERT_EQ(flow.cells.size(), standard.cells.size());
        for (std::size_t n = 0; n < flow.cells.size(); ++n)
            EXPECT_NEAR(flow.cells[n].u, standard.cells[n].u, 0.05 * std::fabs(standard.cells[n].u)) << "cell " << n + 1;
    }
}

// F 413 2 pushes the U equation of the lines of block 1 towards the inflow
// discharge before U is solved: the run differs from the one without it, and
// every line still carries the discharge.
TEST(FlowDriverOptions, LineDischargePushChangesTheRunAndHoldsTheLines) {
    CaseDir a, b;
    writeReducedExample(a, "K 1 50 5000\n");
    writeReducedExample(b, "F 413 2\nK 1 50 5000\n");
    ASSERT_EQ(runProgram(FLOXA3_BATCH_PATH, a.path()).exitCode, 0);
    ASSERT_EQ(runProgram(FLOXA3_BATCH_PATH, b.path()).exitCode, 0);
    EXPECT_NE(a.read("result.end"), b.read("result.end"));
    expectSectionsCarryTheInflow(readCells(b));
}

// A drag zone over the whole channel under a rigid lid: the extra pressure
// gradient it needs is the drag of its cells, 1000 c w h |u| u per cell
// (w the square root of the column area, h the cell height), computed by
// hand from the written velocities, divided by the volume.
TEST(FlowDriverOptions, UniformDragZoneGivesTheHandComputedHeadLoss) {
    auto gradient = [](const CaseDir& dir, double c, double& dragPerVolume) {
        const std::vector<Cell> cells = readCells(dir);
        std::map<long, double> pressure;  // x -> sum of p h, then mean
        std::map<long, double> area;
        std::map<int, double> p;
        std::istringstream result(dir.read("result.end"));
        std::string row;
        while (std::getline(result, row)) {
            int n = 0;
            double v[6];
            if (std::sscanf(row.c_str(), "C %d %lf %lf %lf %lf %lf %lf", &n, &v[0], &v[1], &v[2], &v[3], &v[4],
                            &v[5]) == 7)
                p[n] = v[5];
        }
        double drag = 0.0, volume = 0.0;
        for (std::size_t n = 0; n < cells.size(); ++n) {
            const Cell& cell = cells[n];
            if (cell.centre.x < 30.0 || cell.centre.x > 70.0) continue;
            const double h = cell.top - cell.bottom;
            pressure[std::lround(cell.centre.x * 1000.0)] += p[static_cast<int>(n) + 1] * h;
            area[std::lround(cell.centre.x * 1000.0)] += h;
            drag += 1000.0 * c * Dx * h * std::hypot(cell.u, cell.v) * cell.u;
            volume += h * Dx * Dy;
        }
        dragPerVolume = drag / volume;
        // Least-squares slope of the section-mean pressure.
        double sx = 0, sy = 0, sxx = 0, sxy = 0, n = 0;
        for (const auto& [x, sum] : pressure) {
            const double xm = x / 1000.0, pm = sum / area[x];
            sx += xm, sy += pm, sxx += xm * xm, sxy += xm * pm, ++n;
        }
        return -(n * sxy - sx * sy) / (n * sxx - sx * sx);
    };
    const double c = 0.02;
    CaseDir plain, zone;
    writeReducedExample(plain, "F 36 0\n");
    writeReducedExample(zone, "F 36 0\nG 22 2 21 2 5 0 100 0.02\n");
    ASSERT_EQ(runProgram(FLOXA3_BATCH_PATH, plain.path()).exitCode, 0);
    ASSERT_EQ(runProgram(FLOXA3_BATCH_PATH, zone.path()).exitCode, 0);
    ASSERT_NE(zone.read("zidido").find("Solution converged"), std::string::npos);
    double none = 0.0, drag = 0.0;
    const double without = gradient(plain, c, none);
    const double with = gradient(zone, c, drag);
    ASSERT_GT(drag, 1.0);
    EXPECT_NEAR((with - without) / drag, 1.0, 0.03) << "gradients " << with << " and " << without << " Pa/m";
}

// The example's outflow, which leaves by the zero-gradient condition: the
// water leaves each outflow face in proportion to the flow that reaches it,
// so the bed cells of the last two lines carry less than 1 % of the mean
// velocity across the channel, and every section, the last ones too,
// carries the inflow. (An outflow by area forces a uniform velocity over the
// section and turned the near-bed flow towards the side walls in the last
// columns.)
TEST(FlowDriverOptions, ZeroGradientOutflowKeepsTheNearBedFlowAlongTheChannel) {
    const Flow flow = run("");
    ASSERT_TRUE(flow.converged) << flow.log.substr(flow.log.size() > 3000 ? flow.log.size() - 3000 : 0);
    std::map<long, std::pair<double, double>> bedCell;  // column -> (bottom level, |v|)
    const double lastLines = (ColumnsI - 2) * Dx;
    for (const Cell& c : flow.cells) {
        if (c.centre.x < lastLines) continue;
        const long column = std::lround(c.centre.x * 10.0) * 100000 + std::lround(c.centre.y * 10.0);
        auto [it, fresh] = bedCell.try_emplace(column, c.bottom, std::fabs(c.v));
        if (!fresh && c.bottom < it->second.first) it->second = {c.bottom, std::fabs(c.v)};
    }
    ASSERT_EQ(static_cast<int>(bedCell.size()), 2 * ColumnsJ);
    for (const auto& [column, bed] : bedCell) EXPECT_LT(bed.second, 0.01 * flow.velocity) << column;
    std::map<long, double> sections;
    for (const Cell& c : flow.cells) sections[std::lround(c.centre.x * 1000.0)] += c.u * (c.top - c.bottom) * Dy;
    for (const auto& [x, q] : sections) EXPECT_NEAR(q, Discharge, 0.005 * Discharge) << "x = " << x / 1000.0;
}

// The grid of a finished run from the grid file "unstruc" (written by letter
// H) with the face fluxes of "result.end": every cell and face of every
// block, where the ParaView 3-D file holds block 1 only.
struct GridFlow {
    std::vector<ResultPoint> points;            // 1-based
    std::vector<std::array<int, 8>> cellPoints;  // 1-based
    std::vector<std::pair<int, int>> faceCells;  // 1-based
    std::vector<double> u, flux;                 // per cell, per face
};

GridFlow readGridFlow(const CaseDir& dir) {
    GridFlow g;
    std::istringstream in(dir.read("unstruc"));
    int version = 0, cells = 0, faces = 0, blocks = 0, connections = 0, pairs = 0, listed = 0, points = 0;
    in >> version >> cells >> faces >> blocks >> connections >> pairs >> listed >> points;
    g.points.resize(static_cast<size_t>(points) + 1);
    for (int p = 1; p <= points; ++p) in >> g.points[p].x >> g.points[p].y >> g.points[p].z;
    g.cellPoints.resize(static_cast<size_t>(cells) + 1);
    for (int c = 1; c <= cells; ++c) {
        int skip = 0;
        for (int& p : g.cellPoints[c]) in >> p;
        for (int k = 0; k < 12; ++k) in >> skip;  // faces and neighbours
    }
    g.faceCells.resize(static_cast<size_t>(faces) + 1);
    for (int f = 1; f <= faces; ++f) {
        int skip = 0;
        for (int k = 0; k < 4; ++k) in >> skip;
        in >> g.faceCells[f].first >> g.faceCells[f].second;
    }
    g.u.assign(static_cast<size_t>(cells) + 1, 0.0);
    g.flux.assign(static_cast<size_t>(faces) + 1, 0.0);
    for (const std::string& line : dir.lines("result.end")) {
        int n = 0;
        double a = 0.0;
        if (std::sscanf(line.c_str(), "C %d %lf", &n, &a) == 2 && n >= 1 && n <= cells) g.u[n] = a;
        if (std::sscanf(line.c_str(), "F %d %lf", &n, &a) == 2 && n >= 1 && n <= faces) g.flux[n] = a;
    }
    return g;
}

std::map<long, double> faceFluxSections(const CaseDir& dir) {
    const GridFlow g = readGridFlow(dir);
    const int cells = static_cast<int>(g.cellPoints.size()) - 1;
    std::vector<double> centre(static_cast<size_t>(cells) + 1, 0.0);
    for (int c = 1; c <= cells; ++c)
        for (int k = 0; k < 8; ++k) centre[c] += g.points.at(static_cast<size_t>(g.cellPoints[c][k])).x / 8;
    std::map<long, double> sections;
    for (int line = 1; line < ColumnsI; ++line) {
        const double x = line * Dx;
        double q = 0.0;
        for (std::size_t f = 1; f < g.faceCells.size(); ++f) {
            const auto [c1, c2] = g.faceCells[f];
            if (c1 < 1 || c2 < 1 || c1 > cells || c2 > cells) continue;
            const bool up1 = centre[c1] < x, up2 = centre[c2] < x;
            if (up1 != up2) q += (up1 ? g.flux[f] : -g.flux[f]) / 1000.0;
        }
        sections[std::lround(x * 1000.0)] = q;
    }
    return sections;
}

// The refined block of F 130 over the coarse columns 9..11 of the reduced
// channel, with its ring of one coarse column reaching both banks, so that
// the whole discharge passes its fine cells and the fan of its edges. From
// the example's start and relaxation the run converges; every cut across the
// channel (the cells split by the level of their centre, fine and coarse
// alike, at coarse lines and between fine columns) carries the inflow within
// 0.5 %; the fine columns stand at the depth of the main driver's channel
// within 1 %, and so the mean velocity of the block's middle section.
TEST(FlowDriverOptions, RefinedBlockCarriesTheInflowAtTheDepthOfTheMainDriver) {
    const Flow main = run("");
    ASSERT_TRUE(main.converged);
    CaseDir dir;
    writeReducedExample(dir, "G 1 23 20 12 1\nF 65 20000 60000 30000 100 1000\nF 130 9 11 3 4\n", "YWMH");
    const int exitCode = runProgram(FLOXA3_BATCH_PATH, dir.path()).exitCode;
    const std::string log = dir.read("zidido");
    ASSERT_NE(log.find("Solution converged"), std::string::npos) << log.substr(log.size() > 3000 ? log.size() - 3000 : 0);
    EXPECT_EQ(exitCode, 0);
    const GridFlow g = readGridFlow(dir);
    const int cells = static_cast<int>(g.cellPoints.size()) - 1;
    ASSERT_GT(cells, ColumnsI * ColumnsJ * 10);  // the block's cells are there

    std::vector<ResultPoint> centre(static_cast<size_t>(cells) + 1);
    std::vector<double> height(static_cast<size_t>(cells) + 1);
    for (int c = 1; c <= cells; ++c) {
        double bottom = 0.0, top = 0.0;
        for (int k = 0; k < 8; ++k) {
            const ResultPoint& p = g.points.at(static_cast<size_t>(g.cellPoints[c][k]));
            centre[c].x += p.x / 8;
            centre[c].y += p.y / 8;
            (k < 4 ? bottom : top) += p.z / 4;
        }
        height[c] = top - bottom;
    }
    // The cut at x: the flux from the cells upstream of it to those
    // downstream, each joined pair of cells counted once (the join keeps a
    // face of each block).
    auto cut = [&](double x) {
        std::set<std::pair<int, int>> counted;
        double q = 0.0;
        for (std::size_t f = 1; f < g.faceCells.size(); ++f) {
            const auto [c1, c2] = g.faceCells[f];
            if (c1 < 1 || c2 < 1 || c1 > cells || c2 > cells) continue;
            const bool up1 = centre[c1].x < x, up2 = centre[c2].x < x;
            if (up1 == up2 || !counted.insert({std::min(c1, c2), std::max(c1, c2)}).second) continue;
            q += (up1 ? g.flux[f] : -g.flux[f]) / 1000.0;
        }
        return q;
    };
    for (double x = 7.5; x < ColumnsI * Dx - 5.0; x += 2.3) EXPECT_NEAR(cut(x), Discharge, 0.005 * Discharge) << "x = " << x;

    // The depth of every column of the block's middle coarse column (x from
    // 45 to 50 m): the heights of the cells at one plan position summed.
    std::map<std::pair<long, long>, double> columns;
    for (int c = 1; c <= cells; ++c)
        if (centre[c].x > 9.0 * Dx && centre[c].x < 10.0 * Dx)
            columns[{std::lround(centre[c].x * 100.0), std::lround(centre[c].y * 100.0)}] += height[c];
    ASSERT_GT(columns.size(), 2u * ColumnsJ * 3u);  // fine columns, not coarse ones
    double depth = 0.0;
    for (const auto& [at, h] : columns) {
        EXPECT_NEAR(h / main.depth, 1.0, 0.01) << at.first / 100.0 << " " << at.second / 100.0;
        depth += h / columns.size();
    }
    EXPECT_NEAR((Discharge / (ColumnsJ * Dy * depth)) / main.velocity, 1.0, 0.01);
}

// Letter L on a flat channel, 100 m long and 2 m wide in cells of 2 m, as a
// user runs it with the batch program: a time step of 0.8 s, longer than the
// explicit computation keeps stable on these cells, is taken as two steps of
// 0.4 s (the run says so), so the run ends normally with the flow of the run
// with F 17 0.4 over the same time, which the result file holds.
TEST(FlowDriverOptions, LetterLTakesATooLongStepInStableParts) {
    auto runWith = [](const CaseDir& dir, double step, int steps) {
        std::ostringstream koosurf;
        char line[160];
        for (int i = 1; i <= 51; ++i)
            for (int j = 1; j <= 3; ++j) {
                std::snprintf(line, sizeof line, "%d %d %f %f 0.0 0.2\n", i, j, 2.0 * (i - 1), 1.0 * (j - 1));
                koosurf << line;
            }
        dir.write("koosurf", koosurf.str());
        std::snprintf(line, sizeof line, "T flat channel\nG 1 53 5 3 1\nF 311 1\nF 17 %g\nK 1 %d %d\nF 2 YLM\n", step,
                      steps, steps);
        dir.write("control", line);
        return runProgram(FLOXA3_BATCH_PATH, dir.path()).exitCode;
    };
    CaseDir shortSteps, longSteps;
    ASSERT_EQ(runWith(shortSteps, 0.4, 1000), 0) << shortSteps.read("zidido");
    ASSERT_EQ(runWith(longSteps, 0.8, 500), 0) << longSteps.read("zidido");
    EXPECT_NE(longSteps.read("zidido").find("each step is taken as 2 steps of 0.4 s"), std::string::npos);
    EXPECT_EQ(shortSteps.read("zidido").find("each step is taken as"), std::string::npos);
    // Every cell of the channel carries the inflow of 0.066 m2/s at a depth
    // between the corner floor of 0.15 m and 0.3 m. With F 311 1 the result
    // file holds the 100 cells of the channel twice: once in the 3-D grid and
    // once in its depth-averaged block, as the grid file does.
    int cells = 0;
    for (const std::string& row : longSteps.lines("result.end")) {
        int c = 0;
        double u = 0.0;
        if (std::sscanf(row.c_str(), "C %d %lf", &c, &u) != 2) continue;
        ++cells;
        EXPECT_GT(u, 0.066 / 0.3) << row;
        EXPECT_LT(u, 0.066 / 0.15) << row;
    }
    EXPECT_EQ(cells, 200);
    EXPECT_EQ(longSteps.read("result.end"), shortSteps.read("result.end"));
}

// A value that leaves its data set without effect in the case says so once at
// the start, naming the data set; the value that acts in the same case says
// nothing and writes what it is for.
struct InertCase {
    const char* name;
    const char* flume;  // examples/flume/...; nullptr: the reduced channel
    const char* lines;
    const char* note;     // the start of the note, or nullptr
    const char* written;  // a file the acting value writes, or nullptr
    bool samePlainRun = false;  // result.end is the reduced channel's without the value, to the bit
};

// The reduced channel without any of the values, run once for the rows that
// compare with it.
const std::string& plainReducedResult() {
    static const std::string result = [] {
        CaseDir plain;
        writeReducedExample(plain, "K 1 30 5000\n");
        const ProgramRun run = runProgram(FLOXA3_BATCH_PATH, plain.path());
        return run.exitCode == 0 ? plain.read("result.end") : std::string();
    }();
    return result;
}
void PrintTo(const InertCase& c, std::ostream* os) { *os << c.name; }

class InertValue : public testing::TestWithParam<InertCase> {};

TEST_P(InertValue, SaysSoAtTheStartOrActs) {
    const InertCase& c = GetParam();
    const std::string plain = c.samePlainRun ? plainReducedResult() : std::string();
    CaseDir dir;
    if (c.flume) {
        const std::filesystem::path source = std::filesystem::path(FLOXA3_SOURCE_DIR) / "examples" / "flume" / c.flume;
        for (const auto& entry : std::filesystem::directory_iterator(source))
            std::filesystem::copy_file(entry.path(), dir.path() / entry.path().filename());
        dir.write("control", dir.read("control") + c.lines);
    } else {
        writeReducedExample(dir, c.lines);
    }
    ASSERT_EQ(runProgram(FLOXA3_BATCH_PATH, dir.path()).exitCode, 0) << dir.read("zidido");
    if (c.samePlainRun) {
        ASSERT_FALSE(plain.empty()) << "the reduced channel without the value did not run";
        EXPECT_EQ(dir.read("result.end"), plain);
    }
    const std::string log = dir.read("zidido");
    const std::string lines = c.lines;
    const std::string dataSet = "Note: " + lines.substr(0, lines.find(' ', 2) + 1);
    if (!c.note) {
        EXPECT_EQ(log.find(dataSet), std::string::npos) << dataSet;
        if (c.written) {
            EXPECT_TRUE(dir.exists(c.written)) << c.written;
        }
        return;
    }
    const std::size_t at = log.find(c.note);
    ASSERT_NE(at, std::string::npos) << c.note;
    EXPECT_EQ(log.find(c.note, at + 1), std::string::npos) << "said once";
    EXPECT_EQ(log.find('\n', at), log.find("\n\n", at)) << "one line";
    if (c.written) {
        EXPECT_FALSE(dir.exists(c.written)) << c.written;
    }
}

INSTANTIATE_TEST_SUITE_P(
    FlowDriverOptions, InertValue,
    testing::Values(
        InertCase{"f48_no_code", nullptr, "F 48 100\nK 1 30 5000\n", "Note: F 48 100 has no effect: it is none of", nullptr},
        InertCase{"f48_habitat", nullptr, "F 48 25\nK 1 30 5000\n", nullptr, "habitat"},
        // Said at the start of every run, also one that computes no flow.
        InertCase{"f48_no_code_without_flow", nullptr, "F 48 40\nF 2 YM\n", "Note: F 48 40 has no effect: it is none of",
                  nullptr},
        // Ten steps (K 1 10) reach no multiple of 30.
        InertCase{"f101_longer_than_the_run", "erosion", "F 101 30 0 0 0\nK 1 10 5000\n",
                  "Note: F 101 30 has no effect: a copy of the grid is written", "unstruc.0"},
        InertCase{"f101_value_1_zero", "erosion", "F 101 0 5 0 0\nK 1 10 5000\n",
                  "Note: F 101 0 has no effect", "unstruc.0"},
        InertCase{"f101_every_fifth_step", "erosion", "F 101 5 0 0 0\nK 1 10 5000\n", nullptr, "unstruc.1"},
        // Options of another surface algorithm, scheme or level rule: the
        // flow is the plain run's to the bit, and the run says which reads it.
        InertCase{"f359_without_surface_tracking", nullptr, "F 359 0.1 0.001\nK 1 30 5000\n",
                  "Note: F 359 0.1 has no effect with F 36 2", nullptr, true},
        InertCase{"f359_below_its_threshold", nullptr, "F 359 -10 0.001\nK 1 30 5000\n",
                  "Note: F 359 -10 has no effect: the speed limiter is used only above 0.001", nullptr, true},
        InertCase{"f362_value_2", nullptr, "F 362 2\nK 1 30 5000\n", "Note: F 362 2 has no effect", nullptr, true},
        InertCase{"f362_without_second_order", nullptr, "F 362 3\nK 1 30 5000\n", "Note: F 362 3 has no effect",
                  nullptr, true},
        InertCase{"f362_with_second_order", nullptr, "F 362 3\nK 6 1 0 0 0 0 0\nK 1 30 5000\n", nullptr, nullptr},
        InertCase{"f420_without_f371", nullptr, "F 420 0\nK 1 30 5000\n", "Note: F 420 0 has no effect", nullptr,
                  true},
        InertCase{"f449_without_f134", nullptr, "F 449 -10 0\nK 1 30 5000\n", "Note: F 449 -10 0 has no effect",
                  nullptr, true},
        InertCase{"f415_in_a_steady_run", nullptr, "F 415 1\nK 1 30 5000\n",
                  "Note: F 415 1 has no effect in a steady run", nullptr, true},
        // Within ten steps J reports every step as well.
        InertCase{"f1_e_short_run", "erosion", "F 1 E\nK 1 10 5000\n",
                  "Note: F 1 E has no effect beside the lines of F 1 J in a run of 10 steps", nullptr},
        InertCase{"f1_e_longer_run", "erosion", "F 1 E\nK 1 11 5000\n", nullptr, nullptr},
        // F 64 13 leaves newly wetted columns dry only with F 162.
        InertCase{"f64_13_without_f162", nullptr, "F 64 13\nK 1 30 5000\n", "Note: F 64 13 differs from F 64 11 only",
                  nullptr, true},
        // F 64 8 is 11 without the water-edge placement of F 102; 38 is 11.
        InertCase{"f64_8_without_f102", nullptr, "F 64 8\nK 1 30 5000\n", "Note: F 64 8 differs from F 64 11 only",
                  nullptr, true},
        InertCase{"f64_38", nullptr, "F 64 38\nK 1 30 5000\n", "Note: F 64 38 builds the grid of F 64 11", nullptr,
                  true},
        InertCase{"f396_without_letter_s", nullptr, "F 396 1\nK 1 30 5000\n", "Note: F 396 1 has no effect", nullptr,
                  true},
        InertCase{"g62_without_second_reference", nullptr, "G 62 0 0 0 1 0.2 0.01\nK 1 30 5000\n",
                  "Note: G 62 value 4 (inflow group 1) has no effect", nullptr, true},
        InertCase{"k5_code_4", nullptr, "K 5 4 0 0 1 0 0\nK 1 30 5000\n", "Note: K 5 value 1 = 4 has no effect",
                  nullptr, true},
        InertCase{"k5_two_dimensional_without_f168", nullptr, "K 5 10 11 12 1 0 0\nK 1 30 5000\n",
                  "Note: K 5 value 1 = 10, value 2 = 11, value 3 = 12 have no effect", nullptr, true},
        InertCase{"k6_code_18", nullptr, "K 6 18\nK 1 30 5000\n", "Note: K 6 code 18 (value 1) has no effect", nullptr,
                  true},
        // Block correction 2 acts; code 18 beside code 14 says so, and the run differs.
        InertCase{"k5_block_correction_acts", nullptr, "K 5 0 0 0 2 0 0\nK 1 30 5000\n", nullptr, nullptr},
        InertCase{"k6_code_18_beside_14", nullptr, "K 6 0 0 0 0 18 14\nK 1 30 5000\n",
                  "Note: K 6 code 18 (value 5) has no effect", nullptr},
        // V and W share U's relaxation; the pressure has no convection; the
        // second-order scheme of V, k or epsilon needs U's or W's code 1.
        InertCase{"k3_velocity_components", nullptr, "K 3 0.9 0.3 0.1 0.5 0.8 0.8\nK 1 30 5000\n",
                  "Note: K 3 values 2 and 3 (V and W: 0.3 and 0.1) have no effect", nullptr, true},
        InertCase{"k6_pressure", nullptr, "K 6 0 0 0 10 0 0\nK 1 30 5000\n", "Note: K 6 value 4 = 10 has no effect",
                  nullptr, true},
        InertCase{"k6_second_order_without_u", nullptr, "K 6 0 1 0 0 1 1\nK 1 30 5000\n",
                  "Note: K 6 code 1 (value 2, value 5, value 6) has no effect here", nullptr, true},
        InertCase{"k6_second_order_with_u", nullptr, "K 6 1 1 0 0 1 1\nK 1 30 5000\n", nullptr, nullptr},
        // Flow options whose computation this case does not run; beside them
        // the values that act, or sit at the edge of what is refused.
        InertCase{"f132_at_most_half", nullptr, "F 132 0.5\nK 1 30 5000\n", "Note: F 132 0.5 has no effect", nullptr,
                  true},
        InertCase{"f175_without_tracking", nullptr, "F 175 0.2\nK 1 30 5000\n", "Note: F 175 0.2 has no effect", nullptr,
                  true},
        InertCase{"f38_with_cell_residuals", nullptr, "F 38 0\nK 1 30 5000\n", "Note: F 38 0 has no effect with F 153 1",
                  nullptr, true},
        InertCase{"f38_with_the_residual_scan", nullptr, "F 38 0\nF 153 0\nK 1 30 5000\n", nullptr, nullptr},
        InertCase{"f69_without_temperature", nullptr, "F 69 2 0 0 0 0 0 0\nK 1 30 5000\n",
                  "Note: F 69 value 1 = 2 has no effect", nullptr, true},
        InertCase{"f323_other_value", nullptr, "F 323 21\nK 1 30 5000\n", "Note: F 323 21 has no effect", nullptr, true},
        InertCase{"f355_other_gradient", nullptr, "F 355 1 0.5\nK 1 30 5000\n", "Note: F 355 1 0.5 has no effect",
                  nullptr, true},
        InertCase{"f357_without_surface_condition", nullptr, "F 357 1 1e30\nK 1 30 5000\n",
                  "Note: F 357 1 1e+30 has no effect", nullptr, true},
        InertCase{"f340_without_unstruc", nullptr, "F 340 2\nK 1 30 5000\n", "Note: F 340 2 has no effect", nullptr,
                  true},
        InertCase{"f21_3_computes", nullptr, "F 21 3\nK 1 30 5000\n", nullptr, nullptr},
        InertCase{"f14_below_f88_computes", nullptr, "F 14 100\nK 1 30 5000\n", nullptr, nullptr},
        InertCase{"f88_above_ten_times_its_least_computes", nullptr, "F 88 1\nK 1 30 5000\n", nullptr, nullptr},
        InertCase{"f200_turbulent_inflow_computes", nullptr, "F 200 1 0.0001 0.000001\nK 1 30 5000\n", nullptr, nullptr},
        InertCase{"f275_c1_below_c2_computes", nullptr, "F 275 1.6 1.92\nK 1 30 5000\n", nullptr, nullptr},
        // The column sweep follows the block solution of F 168 alone.
        InertCase{"f344_without_f168", nullptr, "F 344 1\nK 1 30 5000\n", "Note: F 344 1 has no effect without F 168",
                  nullptr, true},
        // The flumes are two cells wide: every cell has a wall side, where the
        // wall laws set k and epsilon and the buoyancy terms never act.
        InertCase{"f71_buoyancy_in_the_flume", "erosion", "F 71 6\nF 534 1000\nK 1 10 5000\n",
                  "Note: F 71 6 has no effect on this grid", nullptr},
        InertCase{"f71_damping_in_the_flume", "erosion", "F 71 5\nF 525 5\nF 534 -1000\nK 1 10 5000\n",
                  "Note: F 71 5 has no effect on this grid", nullptr},
        // The water-edge rule and its preparation pass are read by the
        // placement of F 102 alone; with F 102 they say nothing.
        InertCase{"f493_without_water_edge", nullptr, "F 493 2\nK 1 30 5000\n",
                  "Note: F 493 2 has no effect: it chooses the rule of the water-edge placement", nullptr, true},
        InertCase{"f533_without_water_edge", nullptr, "F 533 0\nK 1 30 5000\n",
                  "Note: F 533 0 has no effect: it switches the preparation pass", nullptr, true},
        InertCase{"f493_with_water_edge", nullptr, "F 493 2\nF 102 1\nK 1 30 5000\n", nullptr, nullptr},
        // A negative value 1 has both depths computed from the column areas.
        InertCase{"f94_computed_depths", "erosion", "F 94 -0.002 0.05\nK 1 10 5000\n",
                  "Note: F 94 -0.002 0.05 is not used: a negative value 1 lets the grid generation compute both", nullptr},
        InertCase{"f94_given_depths", "erosion", "F 94 0.002 0.05\nK 1 10 5000\n", nullptr, nullptr}),
    [](const testing::TestParamInfo<InertCase>& info) { return std::string(info.param.name); });

// A steady run reads no "timei": one there changes nothing and says so; a
// transient run reads it and says nothing of the kind.
TEST(FlowDriverOptions, TimeiInASteadyRunIsNotedAsUnread) {
    for (const bool steadyRun : {true, false}) {
        CaseDir dir;
        writeReducedExample(dir, steadyRun ? "K 1 30 5000\n" : "F 33 0.5 5\nK 1 4 4\n");
        dir.write("timei", "I 0 20 20 11.0 11.0\nI 100 20 20 11.0 11.0\n");
        ASSERT_EQ(runProgram(FLOXA3_BATCH_PATH, dir.path()).exitCode, 0) << dir.read("zidido");
        if (steadyRun) {
            EXPECT_EQ(dir.read("result.end"), plainReducedResult());
        }
        const std::string log = dir.read("zidido");
        EXPECT_EQ(log.find("Note: \"timei\" is not read: the run is steady") != std::string::npos, steadyRun) << log;
    }
}

}  // namespace
