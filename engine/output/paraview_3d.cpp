// The ParaView 3-D file: the points and hexahedral cells of grid block 1 as an
// unstructured grid, with the velocity and one scalar field per G 24 output
// variable at the points. Cell values reach a point as the mean over the
// cells around it; bed and water-level quantities are read at the point's grid
// position.
#include <algorithm>
#include <string>
#include <vector>

#include "engine/setup/numbered_names.h"
#include "engine/output/output_dispatcher.h"
#include "engine/output/output_letters.h"
#include "engine/output/paraview.h"
#include "engine/output/plot_points.h"
#include "engine/platform/c_locale.h"
#include "engine/setup/zidido_log.h"
#include "engine/state/blocks.h"
#include "engine/state/contact.h"
#include "engine/state/control_params.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/output_arrays.h"
#include "engine/state/run_state.h"
#include "engine/state/sediment.h"

namespace {

// Each snapshot of a sediment run's time series gets a file of its own.
OutputFileName fileName3D() {
    // Any one of the three settings switches to numbered names, and the flag returned beside the
    // name is handed on to VtkFile::open.
    if (P10 != 0 || P15 != 0 || AlldataTimesCount > 0)
        return {NumberedOutputName(mpiName("paru3_", "paru.mpi%d."), 5, ".vtk"), true};
    // Under the fixed name a later call that succeeds replaces the earlier result, so only the
    // last state is kept.
    return {mpiName("ParaView3U.vtk", "ParaView3U.mpi%d.vtk"), false};
}

// With F 134 = 2 the item's level is the layer index itself. Otherwise levels count from 1 and the
// index from 0: level 3 gives layer 2, while level 1, level 0 and negative levels give the bottom
// layer 0.
int itemLayer(const OutputVariable& item) {
    if (F134 == 2) return item.level;
    return item.level < 2 ? 0 : item.level - 1;
}

// Code 102 takes its size from the global PlotSize, so the caller has to store the item's size
// there before asking for the name. A code not listed gives an empty name, which write3D replaces
// with its fallback: code 101 becomes "Z_variable_101".
std::string zName(int code) {
    switch (code) {
        case 100: return "Averaged_secondary_current[]";
        case 102: return formatName("Fraction_size_%d_[]", PlotSize);
        case 103: return "D50_of_concentration";
        case 104: return "Tracer_fraction";
        case 105: return "Bed_concentration";
        case 107: return "Bminwaterlevel";
        default: return "";
    }
}

}  // namespace

// The names are raw: some hold blanks, and V and u share one. They are fit for a SCALARS line only
// after VtkFieldNames::take, which turns "Potential bed concentration" into
// "Potential_bed_concentration" and a second "Horiz_velocity" into "Horiz_velocity_2".
std::string paraView3DName(const OutputVariable& item, int layer) {
    const int sz = item.size;
    switch (item.letter) {
        case 'A': return "Reynolds_number";
        case 'B': return "Bed_slope";
        case 'C': return "Secondary_current_angle";
        case 'D': return "Depth-averaged_velocity";
        case 'E': return "Residual_epsilon";
        case 'F': return "Froude_number";
        case 'G': return "Groundwater_level_[m]";
        case 'H': return "Residual_horizontal velocity";
        case 'K': return "Residual_k";
        case 'L': return "Top_sediment_layer_thickness";
        case 'M': return "Sediment_slide_elevation_changes_[m]";
        case 'O': return "Potential bed concentration";
        case 'P': return "Porosity";
        case 'R': return "Residual_pressure";
        case 'U': return "Bed_movement_in_time_step_[m]";
        case 'V':
        case 'u': return "Horiz_velocity";
        case 'W': return "Residual_vertical velocity";
        case 'X': return "Averaged_bed_movements_[m]";
        case 'Z': return zName(item.extra);
        // The percentage is cut to a whole number and the layer is shown counting from 1: F 265 =
        // 0.5 with layer 0 gives "D50_level1". A one-digit percentage is padded with a blank,
        // which take later turns into '_'.
        case 'a': return formatName("D%2d_level%d", static_cast<int>(100 * F265), layer + 1);
        case 'b': return "Bed_form_height";
        case 'c': return formatName("Sediment_conc_size_%d", sz);
        case 'd': return "Eddy-viscosity";
        case 'e': return "Epsilon";
        // Unlike letters a and j, this name shows the layer index as it is, counting from 0.
        case 'f': return formatName("Bed_sediment_fraction_layer_%d_size_%d", layer, sz);
        case 'h': return "Roughness/Depth";
        case 'i': return "No_cells_vertical_direction";
        case 'j': return formatName("Bed_cohesion_%d", layer + 1);
        case 'k': return "Turbulent_k";
        case 'l': return "Bed_sediment_thickness";
        case 'm': return "Bed_shear";
        case 'p': return "Pressure";
        case 'q': return formatName("Water_Quality_%d ", sz);
        case 'r': return "Roughness";
        case 's': return "Bed_movement";
        case 't': return "Sediment_thickness";
        case 'v': return "Water_level";
        case 'w': return "Uz";
        case 'x': return "Temperature_gradient";
        case 'y': return "Depth";
        case 'z': return "Bed_level";
        default: return "Error";
    }
}

namespace {

// Letters read at the point's own grid position, not averaged.
bool atGridPosition(char letter) {
    switch (letter) {
        case 'z': case 'y': case 'v': case 's': case 't': case 'X': return true;
        default: return false;
    }
}

// An array that is not allocated reads as 0, so the field is still written at full length. The
// index c is not checked here.
double cellValue(const double* a, int c) { return a ? a[c] : 0.0; }

// Block 1's points 1..N and cells 1..M. False, with the reason in "zidido",
// when a cell has a corner outside the points, since no reader could take
// such a file.
bool blockRanges(int& points, int& cells) {
    const GridBlock& b1 = Blocks[1];
    // The block's own limits are cut to the sizes of the grid, so the loops over cells and points
    // stay within those counts even if the block data exceed them.
    cells = std::clamp(b1.cellend, 0, NoCells);
    points = std::clamp(b1.lastpoint, 0, NoPoints);
    int* const* corner = cornerArrays();
    for (int c = 1; c <= cells; ++c)
        for (int k = 0; k < 8; ++k) {
            // Corner numbers count from 1, so 0 is rejected too. The check runs before the file is
            // opened; a bad corner therefore leaves an earlier file of the same name as it was.
            const int p = corner[k][c];
            if (p >= 1 && p <= points) continue;
            zlog("Corner %d of cell %d is point %d, not one of the %d points of block 1; the ParaView 3-D file was "
                 "not written\n",
                 k + 1, c, p, points);
            return false;
        }
    return true;
}

void write3D(VtkFile& out, int points, int cells, PointTables& tables) {
    std::FILE* f = out.stream();
    std::fprintf(f, "# vtk DataFile Version 2.0\n");
    std::fprintf(f, "FLOXA 2 %s %lf seconds\n", vtkTitle().c_str(), stimet());
    std::fprintf(f, "ASCII\n");
    std::fprintf(f, "DATASET UNSTRUCTURED_GRID\n");
    std::fprintf(f, "POINTS %d float\n", points);
    out.part("POINTS");
    for (int p = 1; p <= points; ++p)
        std::fprintf(f, "%lf %lf %lf\n", out.value(PointX[p]), out.value(PointY[p]), out.value(PointZ[p]));
    std::fprintf(f, "\n");

    // The second number is the count of integers in the list: each cell takes nine, the corner
    // count 8 and its eight points, so 100 cells give 900.
    std::fprintf(f, "CELLS %d %d\n", cells, 9 * cells);
    // VTK numbers points from 0 in the order of the POINTS list, the engine from 1, hence the
    // subtraction. blockRanges has already made sure that each result lies in 0..points-1.
    for (int c = 1; c <= cells; ++c)
        std::fprintf(f, "8 %d %d %d %d %d %d %d %d\n", Cpoint1[c] - 1, Cpoint2[c] - 1, Cpoint3[c] - 1, Cpoint4[c] - 1,
                     Cpoint5[c] - 1, Cpoint6[c] - 1, Cpoint7[c] - 1, Cpoint8[c] - 1);

    // Row 0 of the concentrations becomes the sum over the sizes, which the
    // size-fraction quantities divide by.
    if (Cconc)
        for (int c = 1; c <= cells; ++c) {
            // This changes the engine's own array, not a copy, and must be done before the fields
            // are evaluated. Sizes of 0.001 and 0.003 give 0.004 in row 0.
            double sum = 0;
            for (int s = 1; s <= F79_2; ++s) sum += Cconc[s][c];
            Cconc[0][c] = sum;
        }

    std::fprintf(f, "CELL_TYPES %d\n", cells);
    // 12 is the VTK type number of a hexahedron.
    for (int c = 1; c <= cells; ++c) std::fprintf(f, "12\n");

    tables.fillRepresentatives();
    tables.findCellsAround();

    std::fprintf(f, "POINT_DATA %d\n", points);
    std::fprintf(f, "VECTORS Velocity float\n");
    out.part("VECTORS Velocity");
    for (int p = 1; p <= points; ++p) {
        const double u = tables.mean(p, [](int c) { return cellValue(Cxvel, c); });
        const double v = tables.mean(p, [](int c) { return cellValue(Cyvel, c); });
        const double w = tables.mean(p, [](int c) { return cellValue(Czvel, c); });
        std::fprintf(f, "%lf %lf %lf\n", out.value(u), out.value(v), out.value(w));
    }

    VtkFieldNames names;
    // Reserves the name of the vector field, so that no scalar field can take it.
    names.take("Velocity", "");
    // A negative G 24 gives no scalar fields, and a too large one cannot carry the loop past
    // MaxOutputVariables + 1 items.
    const int count = std::clamp(G24, 0, MaxOutputVariables + 1);
    for (int n = 0; n < count; ++n) {
        const OutputVariable& item = OutputVariables[n];
        // Has to precede paraView3DName, because the name for Z code 102 reads PlotSize. PlotSize
        // and PlotLayer are not restored, so they keep the last item's values after the file is
        // written.
        PlotSize = item.size;
        const int layer = itemLayer(item);
        const std::string name = names.take(paraView3DName(item, layer), "Z_variable_" + std::to_string(item.extra));
        std::fprintf(f, "\nSCALARS %s float\n", name.c_str());
        std::fprintf(f, "LOOKUP_TABLE default\n");
        PlotLayer = layer;
        out.part("field '" + name + "'");
        if (atGridPosition(item.letter)) {
            for (int p = 1; p <= points; ++p) {
                // A point without a grid position still gets a line, with 0, since the reader
                // expects one value per point.
                const double v = tables.placed(p) ? gridPointQuantity(item.letter, tables.gridI(p), tables.gridJ(p)) : 0.0;
                std::fprintf(f, "%lf\n", out.value(v));
            }
            continue;
        }
        LetterPlace place;
        place.layer = PlotLayer;
        place.size = PlotSize;
        place.zCode = item.extra;
        // For letter q the item's size number selects the quality row, the same number that its
        // field name shows.
        place.qualityRow = PlotSize;
        for (int p = 1; p <= points; ++p) {
            const double v = tables.mean(p, [&](int c) {
                // Each cell works on its own copy, so only the cell and bed column differ between
                // the cells averaged. The letter is evaluated per cell and the results are
                // averaged, not the inputs.
                LetterPlace at = place;
                at.cell = c;
                at.bedColumn = Cbedcell ? Cbedcell[c] : 0;
                return letterQuantity(item.letter, at);
            });
            // Small values survive here: 4e-7 is written as 4e-07, where the "%lf" of the
            // grid-position fields would show 0.000000.
            out.general("", v);
            std::fprintf(f, "\n");
        }
    }
}

}  // namespace

// The grid and corner checks come before the file is opened, so a refused grid creates no file.
int writeParaView3D(int) {
    if (!gridInMemory()) {
        zlog("There is no grid in memory; the ParaView 3-D file was not written\n");
        return OutputFailed;
    }
    int points = 0, cells = 0;
    if (!blockRanges(points, cells)) return OutputFailed;
    // Must stay in scope until the last number is written; a locale with a decimal comma would
    // otherwise make the numbers unreadable to VTK.
    CLocaleScope cLocale;
    PointTables tables(points);
    // Needed before write3D, which asks the tables for each point's grid position when it writes
    // bed and water-level fields.
    tables.fillGridPositions(Blocks[1].ifirst, Blocks[1].ilast, Blocks[1].jfirst, Blocks[1].jlast);
    const OutputFileName file = fileName3D();
    VtkFile out;
    if (!out.open(file.name, file.numbered)) return OutputFailed;
    write3D(out, points, cells, tables);
    // The result is known only here, since close reports whether the file was written completely.
    return out.close();
}
