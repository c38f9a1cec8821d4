// The ParaView plan and 3-D files: their lines, the averaging of cell values
// at the points, the field names, the file names, and every file read back by
// VTK's own legacy reader (tests/support/vtk_check.py under /usr/bin/python3).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "engine/grid/bed_columns.h"
#include "engine/grid/metric.h"
#include "engine/output/output.h"
#include "engine/state/arrays.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/blocks.h"
#include "engine/state/case_text.h"
#include "engine/state/contact.h"
#include "engine/state/control_params.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/run_state.h"
#include "engine/state/sediment.h"
#include "engine/state/structured_grid.h"
#include "tests/support/box_grid.h"
#include "tests/support/case_dir.h"
#include "tests/support/lost_output.h"
#include "tests/support/output_items.h"
#include "tests/support/result_case.h"
#include "tests/support/vtk_read.h"

namespace {

using Lines = std::vector<std::string>;
using Names = std::vector<std::string>;

// ---- Parsing the files -------------------------------------------------------------------

Names scalarNames(const Lines& lines) {
    // The name lies between "SCALARS " (8 characters) and " float" (6), so a line of 23 characters
    // such as "SCALARS Bed_level float" gives 23 - 14 = 9 characters, "Bed_level". A blank inside
    // a name would be kept and so show up in the comparisons. VECTORS lines do not match, which is
    // why tests add the velocity field to the list themselves.
    Names names;
    for (const std::string& line : lines)
        if (line.rfind("SCALARS ", 0) == 0) names.push_back(line.substr(8, line.size() - 8 - 6));
    return names;
}

// The search resumes one character after the last hit, not after its end, so overlapping hits
// count too: "aa" occurs twice in "aaa".
int countIn(const std::string& text, const std::string& part) {
    int n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}


// One item of each letter, level 1 and size 1, then Z with the codes 100..108.
std::vector<OutputVariable> everyLetter() {
    // The order matters: the writers put out the fields in list order and the tests compare the
    // names position by position. The 52 letters include Z with code 0, so with the nine coded Z
    // items the list has 61 entries.
    std::vector<OutputVariable> items;
    for (char letter : std::string("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"))
        items.push_back(OutputVariable{1, 1, 0, letter});
    for (int code = 100; code <= 108; ++code) items.push_back(OutputVariable{1, 1, code, 'Z'});
    return items;
}

// The text of Title starts at index 1. Clearing the whole array first removes what a longer
// earlier title left behind, and snprintf cuts a long text so that the closing zero still fits.
void setTitle(const char* text) {
    std::memset(Title, 0, sizeof Title);
    std::snprintf(Title + 1, TitleSize - 1, "%s", text);
}

// Block 1 of the result grid: 4 x 3 columns of 3 cells, 5 x 4 x 4 points.
constexpr int ResultBlock1Cells = 36;
constexpr int ResultBlock1Points = 80;

// ---- The 3-D file -------------------------------------------------------------------

TEST(ParaView3D, OneCellGridGivesItsPointsItsCellAndTheHexahedronType) {
    CaseDir dir;
    // The solid is skewed on purpose: no two corners share all coordinates, and the four bottom
    // heights differ, so a wrong corner order changes the expected lines. Corners 0 to 3 are the
    // bottom and 4 to 7 the top above them, with the same x and y.
    const HexCorners corners{{0, 2, 2.5, 0.5, 0, 2, 2.5, 0.5},
                             {0, 0, 1.5, 1.5, 0, 0, 1.5, 1.5},
                             {1, 1.2, 1.4, 1.1, 3, 3.1, 3.3, 3.2}};
    buildSingleHexahedron(corners);
    ASSERT_EQ(metric(), 0);
    setTitle("One cell");
    setStimet(12.5);
    Cxvel[1] = 0.5;
    Cyvel[1] = -0.25;
    Czvel[1] = 0.125;
    Ckinen[1] = 0.0123;
    Pres[1] = 98.1;
    // Pressure is asked for at level 2 although the grid has one cell. The 3-D file holds the
    // whole height, so the level changes neither the field name nor the values expected below.
    setOutputItems({{1, 0, 0, 'k'}, {0, 0, 0, 'z'}, {2, 0, 0, 'p'}});

    ASSERT_EQ(writeParaView3D(1), OutputWritten);
    // The whole file is compared as text, blank lines included. The second line joins the program
    // name, the title and the time with six decimals; unlike in the plan file, no full stop
    // follows "seconds".
    Lines expected = {"# vtk DataFile Version 2.0", "FLOXA 2 One cell 12.500000 seconds", "ASCII",
                      "DATASET UNSTRUCTURED_GRID", "POINTS 8 float"};
    char line[128];
    for (int k = 0; k < 8; ++k) {
        std::snprintf(line, sizeof line, "%.6f %.6f %.6f", corners.x[k], corners.y[k], corners.z[k]);
        expected.push_back(line);
    }
    // The 9 after CELLS counts the integers that follow: the corner count 8 and eight point
    // numbers. VTK numbers points from 0, while the program's own arrays start at 1. Cell type 12
    // is VTK's hexahedron, whose corner order is bottom ring first, then top ring.
    for (const char* text : {"", "CELLS 1 9", "8 0 1 2 3 4 5 6 7", "CELL_TYPES 1", "12", "POINT_DATA 8",
                             "VECTORS Velocity float"})
        expected.push_back(text);
    // Every point has the one cell around it.
    expected.insert(expected.end(), 8, "0.500000 -0.250000 0.125000");
    for (const char* text : {"", "SCALARS Turbulent_k float", "LOOKUP_TABLE default"}) expected.push_back(text);
    // Scalars are written in a short form, "0.0123" and "98.1", whereas coordinates, velocities
    // and this bed level carry six decimals. A change of number format therefore shows up here.
    expected.insert(expected.end(), 8, "0.0123");
    for (const char* text : {"", "SCALARS Bed_level float", "LOOKUP_TABLE default"}) expected.push_back(text);
    // The bed level at each point's grid position, for the top corners too.
    for (int k = 0; k < 8; ++k) {
        // k % 4 maps a top corner onto the bottom corner below it: corner 6 has z = 3.3, but its
        // bed level is that of corner 2, 1.4.
        std::snprintf(line, sizeof line, "%.6f", corners.z[k % 4]);
        expected.push_back(line);
    }
    for (const char* text : {"", "SCALARS Pressure float", "LOOKUP_TABLE default"}) expected.push_back(text);
    expected.insert(expected.end(), 8, "98.1");
    EXPECT_EQ(dir.lines("ParaView3U.vtk"), expected);
    EXPECT_TRUE(readByVtk(dir, "ParaView3U.vtk", {8, 1, {"Velocity", "Turbulent_k", "Bed_level", "Pressure"}, true}));
}

// The expected means are worked out again from the corner tables by brute force, testing every
// cell against every point, so the result does not depend on how the writer gathers its sums. Two
// hand-made cases at the end guard against an error in the corner tables themselves.
TEST(ParaView3D, EveryPointAveragesTheCellsItIsACornerOf) {
    CaseDir dir;
    BoxGridShape shape;
    shape.blocks = {BoxBlockShape{2, 2}};
    // Two cells between bed 10 and water 12 put the point levels at 10, 11 and 12. With x at 100,
    // 102, 104 and y at 200, 201.5, 203 the box has 27 points, one of them inside.
    shape.cellsPerColumn = 2;
    shape.dx = 2.0;
    shape.dy = 1.5;
    shape.x0 = 100.0;
    shape.y0 = 200.0;
    shape.bed = 10.0;
    shape.water = 12.0;
    BoxGrid grid(shape);
    ASSERT_EQ(metric(), 0);
    BedMake();
    ASSERT_EQ(NoCells, 8);
    // The squares keep the turbulence values from growing linearly with the cell number, so taking
    // the wrong set of cells is less likely to give the right mean by symmetry. Each velocity
    // component has its own factor, which exposes swapped components.
    for (int c = 1; c <= NoCells; ++c) {
        Ckinen[c] = 0.001 * c * c;
        Cxvel[c] = c;
        Cyvel[c] = -2.0 * c;
        Czvel[c] = 0.1 * c;
    }
    setOutputItems({{1, 0, 0, 'k'}});
    ASSERT_EQ(writeParaView3D(1), OutputWritten);

    const Lines lines = dir.lines("ParaView3U.vtk");
    const std::vector<double> k = valuesAfter(lines, "SCALARS Turbulent_k float", NoPoints);
    const std::vector<double> velocity = valuesAfter(lines, "VECTORS Velocity float", 3 * NoPoints);
    ASSERT_EQ(k.size(), static_cast<std::size_t>(NoPoints));
    ASSERT_EQ(velocity.size(), static_cast<std::size_t>(3 * NoPoints));
    // Each table gives, for a cell number, the point at one of its eight corners; a cell touches a
    // point when any of the eight entries equals that point's number.
    int* corners[8] = {Cpoint1, Cpoint2, Cpoint3, Cpoint4, Cpoint5, Cpoint6, Cpoint7, Cpoint8};
    for (int p = 1; p <= NoPoints; ++p) {
        double sumK = 0, sumU = 0, sumV = 0, sumW = 0;
        int around = 0;
        for (int c = 1; c <= NoCells; ++c)
            if (std::any_of(corners, corners + 8, [&](int* a) { return a[c] == p; })) {
                // In this box the count is 1 at an outer corner, 2 along an outer edge, 4 inside a
                // face and 8 at the middle point, so the divisor has to be counted for each point.
                ++around;
                sumK += Ckinen[c];
                sumU += Cxvel[c];
                sumV += Cyvel[c];
                sumW += Czvel[c];
            }
        // A point without cells would make the divisions below 0 / 0, so the test stops first.
        ASSERT_GT(around, 0);
        // Points count from 1 and the values read back from 0, hence p - 1. The tolerance is
        // relative here because scalars are written with a limited number of digits; velocities
        // have six fixed decimals, so an absolute limit suits them.
        EXPECT_NEAR(k[p - 1], sumK / around, 1e-5 * sumK / around) << "point " << p;
        EXPECT_NEAR(velocity[3 * (p - 1)], sumU / around, 1e-6) << "point " << p;
        EXPECT_NEAR(velocity[3 * (p - 1) + 1], sumV / around, 1e-6) << "point " << p;
        EXPECT_NEAR(velocity[3 * (p - 1) + 2], sumW / around, 1e-6) << "point " << p;
    }
    // The middle point of the box has all eight cells around it, the middle
    // of the bed the four bottom cells.
    auto pointAt = [](double x, double y, double z) {
        // Exact comparison works because the coordinates sought, such as 201.5 and 11, have exact
        // binary values. Point numbers start at 1, so 0 can mean that no point was found, and the
        // assertions below rely on that.
        for (int p = 1; p <= NoPoints; ++p)
            if (PointX[p] == x && PointY[p] == y && PointZ[p] == z) return p;
        return 0;
    };
    const int middle = pointAt(102.0, 201.5, 11.0), bedMiddle = pointAt(102.0, 201.5, 10.0);
    ASSERT_GT(middle, 0);
    ASSERT_GT(bedMiddle, 0);
    // The squares of 1 to 8 add up to 204, so the mean is 0.001 * 204 / 8 = 0.0255.
    EXPECT_NEAR(k[middle - 1], 0.001 * (1 + 4 + 9 + 16 + 25 + 36 + 49 + 64) / 8, 1e-7);
    // Columns count from 2 in both directions, since index 1 belongs to the ring around the block;
    // the 2 x 2 columns are therefore i, j = 2..3. Level 1 is the bottom cell, and each of the
    // four has weight one quarter.
    double bottoms = 0;
    for (int i = 2; i <= 3; ++i)
        for (int j = 2; j <= 3; ++j) bottoms += Ckinen[grid.cell(i, j, 1)] / 4;
    EXPECT_NEAR(k[bedMiddle - 1], bottoms, 1e-7);
    EXPECT_TRUE(readByVtk(dir, "ParaView3U.vtk", {NoPoints, NoCells, {"Velocity", "Turbulent_k"}, true}));
}

TEST(ParaView3D, EveryLetterOfBlock1WithNamesThatVtkTakes) {
    CaseDir dir;
    auto grid = makeResultGrid();
    fillAnalyticState();
    // Only the row of size 1 is filled. Row 0 is left alone here, so its comparison with row 1
    // after the write shows that the sum was formed in between.
    for (int c = 1; c <= NoCells; ++c) Cconc[1][c] = 0.001 * c;
    setOutputItems(everyLetter());
    ASSERT_EQ(writeParaView3D(1), OutputWritten);

    // The names follow the order of everyLetter(). Field names must differ within a file, so a
    // repeated one gets a number: V and u both give Horiz_velocity, and the second becomes
    // Horiz_velocity_2. Ten letters have no quantity in the 3-D file and run from Error to
    // Error_10. Blanks are replaced by underscores, because a blank ends the name for VTK.
    const Names expected = {"Reynolds_number", "Bed_slope", "Secondary_current_angle", "Depth-averaged_velocity",
                            "Residual_epsilon", "Froude_number", "Groundwater_level_[m]",
                            "Residual_horizontal_velocity", "Error", "Error_2", "Residual_k",
                            "Top_sediment_layer_thickness", "Sediment_slide_elevation_changes_[m]", "Error_3",
                            "Potential_bed_concentration", "Porosity", "Error_4", "Residual_pressure", "Error_5",
                            "Error_6", "Bed_movement_in_time_step_[m]", "Horiz_velocity",
                            "Residual_vertical_velocity", "Averaged_bed_movements_[m]", "Error_7", "Z_variable_0",
                            "D50_level2", "Bed_form_height", "Sediment_conc_size_1", "Eddy-viscosity", "Epsilon",
                            "Bed_sediment_fraction_layer_1_size_1", "Error_8", "Roughness/Depth",
                            "No_cells_vertical_direction", "Bed_cohesion_2", "Turbulent_k", "Bed_sediment_thickness",
                            "Bed_shear", "Error_9", "Error_10", "Pressure", "Water_Quality_1", "Roughness",
                            "Bed_movement", "Sediment_thickness", "Horiz_velocity_2", "Water_level", "Uz",
                            "Temperature_gradient", "Depth", "Bed_level", "Averaged_secondary_current[]",
                            "Z_variable_101", "Fraction_size_1_[]", "D50_of_concentration", "Tracer_fraction",
                            "Bed_concentration", "Z_variable_106", "Bminwaterlevel", "Z_variable_108"};
    const Lines lines = dir.lines("ParaView3U.vtk");
    EXPECT_EQ(scalarNames(lines), expected);
    EXPECT_EQ(lines[4], "POINTS " + std::to_string(ResultBlock1Points) + " float");
    // Row 0 of the concentrations holds the sum over the sizes.
    EXPECT_EQ(Cconc[0][7], Cconc[1][7]);
    // The writer leaves the size and layer of the items in these globals, so they can be checked
    // after the call.
    EXPECT_EQ(PlotSize, 1);
    EXPECT_EQ(PlotLayer, 1);  // level 1 with two bed layers
    EXPECT_EQ(dir.read("zidido").find("Warning"), std::string::npos);
    // Velocity is a VECTORS field, which scalarNames() does not collect, but the reader check
    // expects it in its list.
    Names fields = expected;
    fields.push_back("Velocity");
    EXPECT_TRUE(readByVtk(dir, "ParaView3U.vtk", {ResultBlock1Points, ResultBlock1Cells, fields, true}));
}

TEST(ParaView3D, AnEmptyListEndsTheFileAfterTheVelocities) {
    CaseDir dir;
    auto grid = makeResultGrid();
    fillAnalyticState();
    ASSERT_EQ(writeParaView3D(0), OutputWritten);
    const Lines lines = dir.lines("ParaView3U.vtk");
    // In order: four header lines, the POINTS line and 80 points, a blank, the CELLS line and 36
    // cells, the CELL_TYPES line and 36 types, the POINT_DATA and VECTORS lines, and 80
    // velocities: 242 lines. An extra blank or empty field at the end would change the sum.
    ASSERT_EQ(lines.size(), 4u + 1 + ResultBlock1Points + 1 + 1 + ResultBlock1Cells + 1 + ResultBlock1Cells + 2 +
                                ResultBlock1Points);
    EXPECT_EQ(lines[lines.size() - ResultBlock1Points - 1], "VECTORS Velocity float");
    EXPECT_TRUE(readByVtk(dir, "ParaView3U.vtk", {ResultBlock1Points, ResultBlock1Cells, {"Velocity"}, true}));
}

// ---- The plan file ------------------------------------------------------------------

TEST(ParaViewPlan, OneColumnBlockGivesThreeByThreePointsAroundTheColumn) {
    // The smallest plan shows the point layout in full. A block is written with a ring of points
    // around its column centres, so one column gives 1 + 2 = 3 points each way.
    CaseDir dir;
    BoxGridShape shape;
    shape.blocks = {BoxBlockShape{1, 1}};
    shape.dx = 2.0;
    shape.dy = 1.5;
    shape.x0 = 100.0;
    shape.y0 = 200.0;
    shape.bed = 0.0;
    shape.water = 13.0;
    shape.bedSlopeX = 0.1;  // bed level 10 at x = 100, 10.2 at x = 102
    BoxGrid grid(shape);
    ASSERT_EQ(metric(), 0) << dir.read("zidido");
    BedMake();
    setTitle("Plan");
    // Each level gets its own value, so the output tells which cell was read: the expected 0.2 and
    // velocity (2, -1, 0.02) can only come from level 2.
    for (int level = 1; level <= 3; ++level) {
        const int c = grid.cell(2, 2, level);
        Ckinen[c] = 0.1 * level;
        Cxvel[c] = level;
        Cyvel[c] = -0.5 * level;
        Czvel[c] = 0.01 * level;
    }
    setOutputItems({{1, 0, 0, 'k'}, {0, 0, 0, 'z'}});

    ASSERT_EQ(writeParaView2D(0, 0), OutputWritten);
    EXPECT_EQ(statusText(), "have written ParaView 2D file  ");
    // In the plan file the time is followed by "seconds." with a full stop, unlike in the 3-D
    // file; the exact comparison holds both forms in place.
    Lines expected = {"# vtk DataFile Version 2.0", "FLOXA 2 Plan 0.000000 seconds.", "ASCII",
                      "DATASET STRUCTURED_GRID", "DIMENSIONS 3 3 1", "POINTS 9 float"};
    // Corners, edge midpoints and the column centre, at the mean bed level
    // of the grid points they lie between.
    for (const char* y : {"200.000000", "200.750000", "201.500000"}) {
        // x runs fastest, then y. The bed rises by 0.1 per unit of x, so the middle points get the
        // mean (10 + 10.2) / 2 = 10.1, and y has no influence.
        expected.push_back(std::string("100.000000 ") + y + " 10.000000");
        expected.push_back(std::string("101.000000 ") + y + " 10.100000");
        expected.push_back(std::string("102.000000 ") + y + " 10.200000");
    }
    for (const char* text : {"", "POINT_DATA 9", "", "SCALARS Turbulent_k_1 float", "LOOKUP_TABLE default"})
        expected.push_back(text);
    // A cell letter shows the cell at the plot level (P 3: 2) at every point.
    expected.insert(expected.end(), 3, " 0.2 0.2 0.2");
    for (const char* text : {"", "SCALARS Bed_level float", "LOOKUP_TABLE default"}) expected.push_back(text);
    expected.insert(expected.end(), 3, " 10 10.1 10.2");
    for (const char* text : {"", "VECTORS Velocities float"}) expected.push_back(text);
    // Velocities of each point's own column: only the centre has cells.
    for (int p = 0; p < 9; ++p) expected.push_back(p == 4 ? "2.000000 -1.000000 0.020000" : "0.000000 0.000000 0.000000");
    EXPECT_EQ(dir.lines("ParaView2.vtk"), expected);
    EXPECT_TRUE(readByVtk(dir, "ParaView2.vtk", {9, 4, {"Turbulent_k_1", "Bed_level", "Velocities"}}));
}

TEST(ParaViewPlan, EveryLetterWithNamesThatVtkTakes) {
    CaseDir dir;
    auto grid = makeResultGrid();
    fillAnalyticState();
    setOutputItems(everyLetter());
    ASSERT_EQ(writeParaView2D(0, 0), OutputWritten);
    // Every letter of a quantity under a name of its own; g and n stand for
    // none and write no field.
    const Names expected = {"Reynolds_number", "Bed_slope", "Secondary_current_angle", "Depth-averaged_velocity",
                            "Residual_epsilon_1", "Froude_number", "Groundwater_level_[m]",
                            "Residual_horizontal_velocity_1", "Eddy-viscosity-vert_1", "Max_kinetic_energy",
                            "Residual_k_1", "Sediment_layer_thickness_level_2", "Sediment_slide_elevation_changes_[m]",
                            "Bed_sediment_fraction_layer_1", "Potential_sediment_concentration_1", "Porosity_1",
                            "Bed_change_defect", "Residual_pressure_1", "Bed_angle", "Soil_stress",
                            "Bed_movement_in_time_step_[m]", "Horiz_velocity", "Residual_vertical_velocity_1",
                            "Bed_movement_averaged_[m]", "Bed_twist", "Z_variable_0", "D50_level_2",
                            "Bed_form_height", "Sediment_conc_lev_1_size_1", "Eddy-viscosity_1", "Epsilon",
                            "Bed_sediment_fraction_layer_1_size_1", "Roughness/Depth", "No_cells_vertical_direction",
                            "Bed_cohesion_2", "Turbulent_k_1", "Bed_sediment_thickness", "Bed_shear",
                            "Maximum_size_fraction", "Pressure_1",
                            "Water_Quality_1", "Roughness", "Bed_movement", "Sediment_thickness", "Horiz_velocity_2",
                            "Water_level", "Uz_1", "Temperature_gradient", "Depth", "Bed_level", "Z_variable_100",
                            "Z_variable_101", "Z_variable_102", "Z_variable_103", "Z_variable_104",
                            "Bed_concentration", "Z_variable_106", "Bminwaterlevel", "Dune_ridges"};
    EXPECT_EQ(scalarNames(dir.lines("ParaView2.vtk")), expected);
    // Block 1 of 4 x 3 columns with its ring: 6 x 5 points.
    Names fields = expected;
    // The ring gives (4 + 2) x (3 + 2) = 30 points, and between them 5 x 4 = 20 cells.
    fields.push_back("Velocities");
    EXPECT_TRUE(readByVtk(dir, "ParaView2.vtk", {30, 20, fields}));
}

TEST(ParaViewPlan, PercentileNamesBelowTenGetNoBlank) {
    CaseDir dir;
    auto grid = makeResultGrid();
    // The fraction 0.05 selects the 5 percent grain size, a number with one digit. Padding it to
    // two places would put a blank into the field name, and VTK would drop the field. The number
    // after "level" is the layer plus one, so layer 0 reads as level 1.
    F265 = 0.05;
    setOutputItems({{0, 1, 0, 'a'}, {1, 1, 0, 'q'}});  // level 0: layer 0
    ASSERT_EQ(writeParaView2D(0, 0), OutputWritten);
    ASSERT_EQ(writeParaView3D(0), OutputWritten);
    EXPECT_EQ(scalarNames(dir.lines("ParaView2.vtk")), (Names{"D_5_level_1", "Water_Quality_1"}));
    EXPECT_EQ(scalarNames(dir.lines("ParaView3U.vtk")), (Names{"D_5_level1", "Water_Quality_1"}));
    EXPECT_TRUE(readByVtk(dir, "ParaView2.vtk", {30, 20, {"D_5_level_1", "Water_Quality_1"}}));
    EXPECT_TRUE(readByVtk(dir, "ParaView3U.vtk", {ResultBlock1Points, ResultBlock1Cells, {"D_5_level1"}, true}));
}

// An empty list writes the plot letter of P 4; its default g stands for no
// quantity and writes no field (a field of zeros named "Error" would read as
// an error), so the file holds the velocities only.
TEST(ParaViewPlan, AnEmptyListWritesThePlotLetterOfP4) {
    CaseDir dir;
    auto grid = makeResultGrid();
    fillAnalyticState();
    // The default is checked first, since the result below rests on it: with another letter in P4
    // the file would contain a scalar field.
    ASSERT_EQ(P4, 'g');
    ASSERT_EQ(writeParaView2D(0, 0), OutputWritten);
    Lines lines = dir.lines("ParaView2.vtk");
    EXPECT_EQ(scalarNames(lines), Names{});
    EXPECT_TRUE(readByVtk(dir, "ParaView2.vtk", {30, 20, {"Velocities"}}));
    // The fixed name is reused, so the second call replaces the first file and the lines must be
    // read again.
    P4 = 'z';
    ASSERT_EQ(writeParaView2D(0, 0), OutputWritten);
    lines = dir.lines("ParaView2.vtk");
    EXPECT_EQ(scalarNames(lines), Names{"Bed_level"});
    EXPECT_TRUE(readByVtk(dir, "ParaView2.vtk", {30, 20, {"Bed_level", "Velocities"}}));
}

// Bed-column letters read the bed cell of the column while the case has bed
// cells, else the cell at the plot level; there the roughness falls back on
// the cell's own.
TEST(ParaViewPlan, BedColumnLettersReadTheBedCellWhileTheCaseHasBedCells) {
    CaseDir dir;
    auto grid = makeResultGrid();
    fillAnalyticState();
    // Zero in the bed cells and 0.07 in the grid cells make the source of the written roughness
    // visible. The zero also shows that a bed cell's value is taken as it stands while bed cells
    // exist, without falling back on the grid cell.
    for (int b = 1; b <= NoBedCells; ++b) Broughness[b] = 0.0;
    for (int c = 1; c <= NoCells; ++c) Croughness[c] = 0.07;
    setOutputItems({{1, 1, 0, 'r'}, {1, 1, 0, 'm'}});
    ASSERT_EQ(writeParaView2D(0, 0), OutputWritten);
    const Lines withBed = dir.lines("ParaView2.vtk");
    EXPECT_EQ(valuesAfter(withBed, "SCALARS Roughness float", 30), std::vector<double>(30, 0.0));
    const std::vector<double> shear = valuesAfter(withBed, "SCALARS Bed_shear float", 30);

    // Setting the count to zero switches the writer to the branch for cases without bed cells; the
    // grid and its cell values stay as they were, so the two files can be compared field by field.
    NoBedCells = 0;
    ASSERT_EQ(writeParaView2D(0, 0), OutputWritten);
    const Lines withoutBed = dir.lines("ParaView2.vtk");
    EXPECT_EQ(valuesAfter(withoutBed, "SCALARS Roughness float", 30), std::vector<double>(30, 0.07));
    // The bed shear of the column is the same either way; ring points show
    // the column beside them.
    EXPECT_EQ(valuesAfter(withoutBed, "SCALARS Bed_shear float", 30), shear);
    ASSERT_EQ(shear.size(), 30u);
    // Rows have six points, so 6 + 1 is the second point of the second row, the centre of column
    // (2, 2), the first column inside the ring. The shear there follows from the turbulence of the
    // bottom cell.
    EXPECT_NEAR(shear[6 + 1], 300 * Ckinen[grid->cell(2, 2, 1)], 1e-5);
    EXPECT_TRUE(readByVtk(dir, "ParaView2.vtk", {30, 20, {"Roughness", "Bed_shear"}}));
}

TEST(ParaViewPlan, DuneRidgesShowTheDuneMarksUnlessTracersMakeZABedLetter) {
    CaseDir dir;
    auto grid = makeResultGrid();
    fillAnalyticState();
    F552 = 1;
    double bytes = 0;
    // The test allocates the marks itself before filling them and stops if that fails, because the
    // assignments below would otherwise write to an array that is not there.
    ASSERT_TRUE(allocateArray(ArrayShape<int, 2>{{G1 + 3LL, G1_2 + 3LL}}, DuneMarks, bytes));
    DuneMarks[3][3] = 1;
    DuneMarks[4][2] = -1;
    setOutputItems({{0, 0, 108, 'Z'}});
    ASSERT_EQ(writeParaView2D(0, 0), OutputWritten);
    // Point (i, j) stands at (j - 1) * 6 + (i - 1) in the file: (3, 3) gives 14 and (4, 2) gives
    // 9. Column (4, 2) lies in the first row, so the ring point below it, at index 3, repeats its
    // mark; column (3, 3) touches no ring point.
    std::vector<double> marks(30, 0.0);
    marks[2 * 6 + 2] = 1;   // point (3, 3): row j = 3 - 1, column i = 3 - 1
    marks[1 * 6 + 3] = -1;  // point (4, 2)
    marks[0 * 6 + 3] = -1;  // the ring point (4, 1) beside column (4, 2)
    EXPECT_EQ(valuesAfter(dir.lines("ParaView2.vtk"), "SCALARS Dune_ridges float", 30), marks);
    // With this switch on, code 108 no longer reads the marks. The field keeps its name but all
    // its values are zero, although DuneMarks still holds 1 and -1.
    F433 = 1;
    ASSERT_EQ(writeParaView2D(0, 0), OutputWritten);
    EXPECT_EQ(valuesAfter(dir.lines("ParaView2.vtk"), "SCALARS Dune_ridges float", 30), std::vector<double>(30, 0.0));
    EXPECT_TRUE(readByVtk(dir, "ParaView2.vtk", {30, 20, {"Dune_ridges"}}));
}

// ---- Values that are not numbers ----------------------------------------------------------

TEST(ParaViewFiles, AValueThatIsNotFiniteIsWrittenAsZeroWithOneWarningPerFile) {
    CaseDir dir;
    auto grid = makeResultGrid();
    fillAnalyticState();
    PlotLevel = 1;
    const int bad = grid->cell(3, 3, 1), alsoBad = grid->cell(4, 3, 1);
    // Three kinds of bad value are covered: not a number, infinity, and a finite double too large
    // for the float type the file declares, whose limit is about 3.4e38.
    Ckinen[bad] = std::numeric_limits<double>::quiet_NaN();
    Ckinen[alsoBad] = std::numeric_limits<double>::infinity();
    Cxvel[bad] = 1e300;  // beyond the range of a float field
    setOutputItems({{1, 0, 0, 'k'}, {1, 0, 0, 'e'}});
    ASSERT_EQ(writeParaView3D(1), OutputWritten);
    ASSERT_EQ(writeParaView2D(0, 0), OutputWritten);

    const std::string log = dir.read("zidido");
    // Several values are bad in the two files together, yet the log gets one warning for each
    // file, naming that file.
    EXPECT_EQ(countIn(log, "Warning"), 2) << log;
    EXPECT_EQ(countIn(log, "'ParaView3U.vtk'"), 1) << log;
    EXPECT_EQ(countIn(log, "'ParaView2.vtk'"), 1) << log;
    // Velocities precede the scalars in the 3-D file, so the oversized velocity is met before the
    // bad turbulence values and is the one the warning names.
    EXPECT_NE(log.find("VECTORS Velocity"), std::string::npos) << log;  // the first bad value of the 3-D file
    const std::vector<double> plan = valuesAfter(dir.lines("ParaView2.vtk"), "SCALARS Turbulent_k_1 float", 30);
    ASSERT_EQ(plan.size(), 30u);
    EXPECT_EQ(plan[2 * 6 + 2], 0.0);  // column (3, 3)
    EXPECT_EQ(plan[2 * 6 + 3], 0.0);  // column (4, 3)
    // The neighbour column (5, 3) keeps its own value: only the bad values are replaced, not the
    // whole row or field.
    EXPECT_NEAR(plan[2 * 6 + 4], Ckinen[grid->cell(5, 3, 1)], 1e-8);
    EXPECT_TRUE(readByVtk(dir, "ParaView3U.vtk", {ResultBlock1Points, ResultBlock1Cells, {"Turbulent_k"}, true}));
    EXPECT_TRUE(readByVtk(dir, "ParaView2.vtk", {30, 20, {"Turbulent_k_1", "Epsilon"}}));
}

// ---- File names ----------------------------------------------------------------------

struct NameCase {
    // One row of the table below. The name becomes part of the test's name, so it must be unique
    // and consist of letters, digits or underscores, as GoogleTest requires.
    const char* name;
    // Plain function pointers are enough because the lambdas in the table capture nothing. The
    // setting runs after the grid has been made and filled and before the first write.
    void (*set)();
    int (*write)();
    Names files;  // after two calls
};
// GoogleTest finds this overload by the argument's type and prints the short name in its messages;
// without it a failing case would be shown as raw bytes.
void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }

class FileNames : public testing::TestWithParam<NameCase> {};

// Two writes tell the two schemes apart: a fixed name is overwritten and leaves one file, while a
// numbered one leaves 00000 and 00001. The whole directory is compared, so a stray extra file
// fails the test as well.
TEST_P(FileNames, FollowTheNumberingAndProcessNumber) {
    CaseDir dir;
    auto grid = makeResultGrid();
    fillAnalyticState();
    GetParam().set();
    ASSERT_EQ(GetParam().write(), OutputWritten);
    ASSERT_EQ(GetParam().write(), OutputWritten);
    Names files;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        if (entry.path().filename() != "zidido") files.push_back(entry.path().filename().string());
    // A directory is listed in no particular order, so the names are sorted; the lists in the
    // table must be in sorted order too.
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, GetParam().files);
    for (const std::string& file : files) EXPECT_TRUE(readByVtk(dir, file));
}

// The plan is numbered by its first argument or by P10, not by P15. A file for one block ignores
// the argument: (1, 2) still gives ParaView2_n2.vtk, and only P10 numbers it. The 3-D file is
// numbered by P10, P15 or a count of snapshot times. A process number in F308 adds ".mpi3" and
// puts dots in place of underscores in numbered names, where the 3-D prefix also changes from
// paru3 to paru.
INSTANTIATE_TEST_SUITE_P(
    ParaView, FileNames,
    testing::Values(
        NameCase{"PlanFixed", [] {}, [] { return writeParaView2D(0, 0); }, {"ParaView2.vtk"}},
        NameCase{"PlanNotNumberedByP15", [] { P15 = 1; }, [] { return writeParaView2D(0, 0); }, {"ParaView2.vtk"}},
        NameCase{"PlanNumberedOnRequest", [] {}, [] { return writeParaView2D(1, 0); },
                 {"pav2_00000.vtk", "pav2_00001.vtk"}},
        NameCase{"PlanNumberedByP10", [] { P10 = 1; }, [] { return writeParaView2D(0, 0); },
                 {"pav2_00000.vtk", "pav2_00001.vtk"}},
        NameCase{"PlanFixedMpi", [] { F308 = 3; }, [] { return writeParaView2D(0, 0); }, {"ParaView2.mpi3.vtk"}},
        NameCase{"PlanNumberedMpi", [] { F308 = 3; }, [] { return writeParaView2D(1, 0); },
                 {"pav2.mpi3.00000.vtk", "pav2.mpi3.00001.vtk"}},
        NameCase{"PlanOfABlock", [] {}, [] { return writeParaView2D(1, 2); }, {"ParaView2_n2.vtk"}},
        NameCase{"PlanOfABlockMpi", [] { F308 = 3; }, [] { return writeParaView2D(0, 2); },
                 {"ParaView2_n2.mpi3.vtk"}},
        NameCase{"PlanOfABlockNumbered", [] { P10 = 1; }, [] { return writeParaView2D(0, 2); },
                 {"pav2_n2_00000.vtk", "pav2_n2_00001.vtk"}},
        NameCase{"ThreeDFixed", [] {}, [] { return writeParaView3D(1); }, {"ParaView3U.vtk"}},
        // A VTK file under the VTK suffix, whatever the process number.
        NameCase{"ThreeDFixedMpi", [] { F308 = 3; }, [] { return writeParaView3D(1); }, {"ParaView3U.mpi3.vtk"}},
        NameCase{"ThreeDNumberedByP10", [] { P10 = 1; }, [] { return writeParaView3D(1); },
                 {"paru3_00000.vtk", "paru3_00001.vtk"}},
        NameCase{"ThreeDNumberedByP15", [] { P15 = 2; }, [] { return writeParaView3D(1); },
                 {"paru3_00000.vtk", "paru3_00001.vtk"}},
        NameCase{"ThreeDNumberedBySnapshots", [] { AlldataTimesCount = 2; }, [] { return writeParaView3D(0); },
                 {"paru3_00000.vtk", "paru3_00001.vtk"}},
        NameCase{"ThreeDNumberedMpi", [] { P10 = 1; F308 = 3; }, [] { return writeParaView3D(1); },
                 {"paru.mpi3.00000.vtk", "paru.mpi3.00001.vtk"}}),
    [](const testing::TestParamInfo<NameCase>& info) { return std::string(info.param.name); });

// A file named after a block holds that block: block 1 of 4 x 3 columns,
// block 2 of 3 x 2, each with its own bed levels; F 268 chooses only the
// block of the whole-grid file (1: the last nested block).
TEST(ParaViewFiles, PerBlockFilesHoldTheBlockTheirNameGives) {
    CaseDir dir;
    auto grid = makeResultGrid();
    fillAnalyticState();
    setOutputItems({{1, 1, 0, 'k'}, {0, 0, 0, 'z'}});
    // Both settings run through the same checks on the files for single blocks, which must not
    // change with F268; only the whole-grid file at the end of the loop may differ.
    for (const int f268 : {0, 1}) {
        // The block's nesting level is set along with the switch, so block 2 counts as nested only
        // in the second round, when the whole-grid file must move to it.
        Blocks[2].level = f268;
        F268 = f268;
        ASSERT_EQ(writeParaView2D(0, 1), OutputWritten);
        ASSERT_EQ(writeParaView2D(0, 2), OutputWritten);
        EXPECT_EQ(dir.lines("ParaView2_n1.vtk")[4], "DIMENSIONS 6 5 1");  // block 1's 4 x 3 columns
        EXPECT_EQ(dir.lines("ParaView2_n2.vtk")[4], "DIMENSIONS 5 4 1");  // block 2's 3 x 2 columns
        EXPECT_TRUE(readByVtk(dir, "ParaView2_n1.vtk", {30, 20, {"Turbulent_k_1", "Bed_level"}}));
        EXPECT_TRUE(readByVtk(dir, "ParaView2_n2.vtk", {20, 12, {"Turbulent_k_1", "Bed_level"}}));
        // The points of each file lie on its own block: the centre of the
        // block's first column (ring point 1 + 1 row of the ring).
        for (const int b : {1, 2}) {
            const GridBlock& k = Blocks[b];
            const std::string name = "ParaView2_n" + std::to_string(b) + ".vtk";
            const std::vector<std::string> lines = dir.lines(name);
            // The number of columns is ilast - ifirst + 1, and the ring adds two points: 6 per row
            // for block 1 and 5 for block 2.
            const int ni = k.ilast - k.ifirst + 3;
            double x = 0, y = 0, z = 0;
            ASSERT_EQ(std::sscanf(lines[6 + ni + 1].c_str(), "%lf %lf %lf", &x, &y, &z), 3) << name;
            const int i = k.ifirst, j = k.jfirst;
            // Column (i, j) lies between grid points i - 1 and i, and j - 1 and j, so its centre
            // is the mean of those four. Had the file held the other block, the coordinates would
            // give it away even where the sizes agree.
            EXPECT_NEAR(x, 0.25 * (xval[i - 1][j - 1] + xval[i][j - 1] + xval[i - 1][j] + xval[i][j]), 1e-6) << name;
            EXPECT_NEAR(y, 0.25 * (yval[i - 1][j - 1] + yval[i][j - 1] + yval[i - 1][j] + yval[i][j]), 1e-6) << name;
        }
        ASSERT_EQ(writeParaView2D(0, 0), OutputWritten);
        EXPECT_EQ(dir.lines("ParaView2.vtk")[4], f268 == 1 ? "DIMENSIONS 5 4 1" : "DIMENSIONS 6 5 1");
        EXPECT_EQ(paraViewPlotBlock(), f268 == 1 ? 2 : 1);
    }
}

TEST(ParaViewFiles, AFixedNameThatCannotBeCreatedEndsTheRun) {
    CaseDir dir;
    auto grid = makeResultGrid();
    // A directory that already has the output's name makes the opening for writing fail, even for
    // a user whose rights would override a read-only file.
    ASSERT_EQ(mkdir("ParaView3U.vtk", 0755), 0);
    ASSERT_EQ(mkdir("ParaView2.vtk", 0755), 0);
    EXPECT_TRUE(reportedAsLost(dir, "ParaView3U.vtk", [] { EXPECT_EQ(writeParaView3D(1), OutputFailed); }));
    EXPECT_TRUE(reportedAsLost(dir, "ParaView2.vtk", [] { EXPECT_EQ(writeParaView2D(0, 0), OutputFailed); }));
}

TEST(ParaViewFiles, TheDispatcherWritesThemThroughTheRealWriters) {
    CaseDir dir;
    auto grid = makeResultGrid();
    fillAnalyticState();
    setOutputItems({{1, 1, 0, 'k'}, {0, 0, 0, 'y'}});
    // The output choice is changed between two calls of the dispatcher; the files are looked for
    // only after both, so the test needs both to have been written in the one directory.
    F48 = 10;
    writeOutputFiles();
    F48 = 11;
    writeOutputFiles();
    EXPECT_TRUE(dir.exists("ParaView3U.vtk"));
    EXPECT_TRUE(dir.exists("pav2_00000.vtk"));  // the dispatcher asks for numbered plan files
    // The log must not mention ParaView at all, so a warning or a report of a failed file would
    // fail the test and be printed with it.
    EXPECT_EQ(dir.read("zidido").find("ParaView"), std::string::npos) << dir.read("zidido");
    EXPECT_TRUE(readByVtk(dir, "ParaView3U.vtk", {ResultBlock1Points, ResultBlock1Cells, {"Turbulent_k", "Depth"}, true}));
    EXPECT_TRUE(readByVtk(dir, "pav2_00000.vtk", {30, 20, {"Turbulent_k_1", "Depth"}}));
}

TEST(ParaViewFiles, UseTheDecimalPointUnderACommaDecimalLocale) {
    CaseDir dir;
    auto grid = makeResultGrid();
    fillAnalyticState();
    setOutputItems({{1, 1, 0, 'k'}, {0, 0, 0, 'z'}});
    setStimet(3600.5);
    // The same locale goes by two spellings on different systems. Where neither is installed the
    // test is skipped, since without a decimal comma it would prove nothing.
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8") && !std::setlocale(LC_ALL, "de_DE.utf8"))
        GTEST_SKIP() << "no de_DE locale on this machine";
    char probe[16];
    // The probe confirms that the comma has really reached the printf family before the writers
    // run; otherwise the checks below could pass without testing anything.
    std::snprintf(probe, sizeof probe, "%.1f", 1.5);
    ASSERT_STREQ(probe, "1,5");
    ASSERT_EQ(writeParaView3D(1), OutputWritten);
    ASSERT_EQ(writeParaView2D(0, 0), OutputWritten);
    // The locale holds for the whole process, so it is set back before the files are parsed and
    // before later tests format or read numbers.
    std::setlocale(LC_ALL, "C");
    // A digit on both sides of a comma is the trace of a number written with the wrong decimal
    // sign. The time in the second line is checked separately, since it is formatted as part of
    // the title.
    const std::regex decimalComma("[0-9],[0-9]");
    for (const char* file : {"ParaView3U.vtk", "ParaView2.vtk"}) {
        EXPECT_FALSE(std::regex_search(dir.read(file), decimalComma)) << file;
        EXPECT_NE(dir.read(file).find(" 3600.500000 seconds"), std::string::npos) << file;
    }
    EXPECT_TRUE(readByVtk(dir, "ParaView3U.vtk", {ResultBlock1Points, ResultBlock1Cells, {"Turbulent_k"}, true}));
    EXPECT_TRUE(readByVtk(dir, "ParaView2.vtk", {30, 20, {"Turbulent_k_1", "Bed_level"}}));
}

// The check itself: a field name with a blank makes VTK drop that field and
// every field after it, and the check says so.
TEST(VtkCheck, FindsTheFieldsAReaderRejects) {
    CaseDir dir;
    dir.write("bad.vtk",
              "# vtk DataFile Version 2.0\nFLOXA 2 bad\nASCII\nDATASET STRUCTURED_GRID\nDIMENSIONS 2 1 1\n"
              "POINTS 2 float\n0 0 0\n1 0 0\n\nPOINT_DATA 2\n\nSCALARS Good float\nLOOKUP_TABLE default\n 1 2\n"
              "\nSCALARS Residual_horizontal velocity float\nLOOKUP_TABLE default\n 1 2\n"
              "\nSCALARS After float\nLOOKUP_TABLE default\n 1 2\n");
    // No expectation is passed here, so the complaint about 'After' comes from comparing the
    // file's own text with what VTK delivers. That field is well formed and is lost only because
    // it follows the bad name.
    const testing::AssertionResult result = readByVtk(dir, "bad.vtk");
    ASSERT_FALSE(result);
    EXPECT_NE(std::string(result.message()).find("field 'After' is missing"), std::string::npos) << result.message();
    dir.write("good.vtk",
              "# vtk DataFile Version 2.0\nFLOXA 2 good\nASCII\nDATASET STRUCTURED_GRID\nDIMENSIONS 2 1 1\n"
              "POINTS 2 float\n0 0 0\n1 0 0\n\nPOINT_DATA 2\n\nSCALARS Good float\nLOOKUP_TABLE default\n 1 2\n");
    // The good file must pass with its true counts, two points and one cell, before the two
    // refusals mean anything: one asks for a field that is not there, the other for three points
    // instead of two.
    EXPECT_TRUE(readByVtk(dir, "good.vtk", {2, 1, {"Good"}}));
    EXPECT_FALSE(readByVtk(dir, "good.vtk", {2, 1, {"Good", "Missing"}}));
    EXPECT_FALSE(readByVtk(dir, "good.vtk", {3, 1, {}}));
}

}  // namespace
