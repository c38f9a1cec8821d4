// The ParaView plan file: a plan view of one grid block as a structured grid
// of one point per cell column plus a ring of points on the block boundary,
// all at the bed, with one scalar field per G 24 output variable and the
// velocity of the cell at the plot level as a vector field.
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
#include "engine/state/bed_arrays.h"
#include "engine/state/blocks.h"
#include "engine/state/contact.h"
#include "engine/state/control_params.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/run_state.h"
#include "engine/state/sediment.h"
#include "engine/state/structured_grid.h"

namespace {

// A block number above 0 gives the file a name of its own, such as ParaView2_n3.vtk for block 3,
// and the numbered argument then has no effect. Without a block, either numbered == 1 or P10 leads
// to a numbered name. The flag beside the name tells open which kind it is. F308 keeps the fixed
// names of MPI processes apart, as in ParaView2_n3.mpi2.vtk.
OutputFileName planFileName(int numbered, int block) {
    if (block > 0) {
        if (P10 != 0) return {NumberedOutputName("pav2_n" + std::to_string(block) + "_", 5, ".vtk"), true};
        if (F308 == 0) return {"ParaView2_n" + std::to_string(block) + ".vtk", false};
        return {"ParaView2_n" + std::to_string(block) + ".mpi" + std::to_string(F308) + ".vtk", false};
    }
    if (numbered == 1 || P10 != 0) return {NumberedOutputName(mpiName("pav2_", "pav2.mpi%d."), 5, ".vtk"), true};
    return {mpiName("ParaView2.vtk", "ParaView2.mpi%d.vtk"), false};
}

// Gives 0, the index for no bed column, when the table is absent or the point lies outside the
// grid, so callers can pass points of the boundary ring.
int bedColumnOf(int i, int j) { return pointbed && isGridPoint(i, j) ? pointbed[i][j] : 0; }

// The layer index an item selects: its level with two bed layers, else the
// level less one (0 below level 2).
int itemLayer(const OutputVariable& item) {
    // Level 2 selects layer 2 here, but layer 1 in the general case below, where levels 0 and 1
    // both select layer 0.
    if (F134 == 2) return item.level;
    return item.level < 2 ? 0 : item.level - 1;
}

// Letters read in the column's bed cell while the case has bed cells.
bool isBedColumnLetter(char letter) {
    switch (letter) {
        case 'r': case 'f': case 'l': case 'm': case 'N': case 'O': case 'a': case 'b':
        case 'S': case 'G': case 'U': case 'D': case 'L': case 'j':
            return true;
        case 'Z': return F433 == 1;
        default: return false;
    }
}

// An empty result does not drop the field: the writer then names it after its code. Code 106 with
// F417 at 0, for example, appears as Z_variable_106.
std::string zName(int code) {
    switch (code) {
        case 104: return F433 == 1 ? "Tracer_fractions" : "";
        case 105: return "Bed_concentration";
        case 106: return F417 > 0 ? "Plastic_deposits" : "";
        case 107: return "Bminwaterlevel";
        case 108: return "Dune_ridges";
        default: return "";
    }
}

// An empty result marks a letter without a quantity, and hasQuantity relies on this to leave the
// field out; a new letter needs a name here before it is written at all. The names need not be
// clean or unique, since VtkFieldNames::take trims blanks and adds a suffix to repeats.
std::string planName(const OutputVariable& item, int layer) {
    const int lv = item.level, sz = item.size;
    switch (item.letter) {
        case 'A': return "Reynolds_number";
        case 'B': return "Bed_slope";
        case 'C': return "Secondary_current_angle";
        case 'D': return "Depth-averaged_velocity";
        case 'E': return formatName("Residual_epsilon_%d", lv);
        case 'F': return "Froude_number";
        case 'G': return "Groundwater_level_[m]";
        case 'H': return formatName("Residual_horizontal_velocity_%d", lv);
        case 'I': return formatName("Eddy-viscosity-vert_%d", lv);
        case 'J': return "Max_kinetic_energy";
        case 'K': return formatName("Residual_k_%d", lv);
        case 'L': return formatName("Sediment_layer_thickness_level_%d", layer + 1);
        case 'M': return "Sediment_slide_elevation_changes_[m]";
        case 'N': return formatName("Bed_sediment_fraction_layer_%d", lv);
        case 'O': return formatName("Potential_sediment_concentration_%d", sz);
        case 'P': return formatName("Porosity_%d", lv);
        case 'Q': return "Bed_change_defect";
        case 'R': return formatName("Residual_pressure_%d", lv);
        case 'S': return "Bed_angle";
        case 'T': return "Soil_stress";
        case 'U': return "Bed_movement_in_time_step_[m]";
        case 'V':
        case 'u': return "Horiz_velocity";
        case 'W': return formatName("Residual_vertical_velocity_%d", lv);
        case 'X': return "Bed_movement_averaged_[m]";
        case 'Y': return "Bed_twist";
        case 'Z': return zName(item.extra);
        // The fraction is printed as a percentage: 0.5 in F265 with layer 0 gives D50_level_1. A
        // one-digit percentage is padded with a blank, which take turns into an underscore.
        case 'a': return formatName("D%2d_level_%d", static_cast<int>(100 * F265), layer + 1);
        case 'b': return "Bed_form_height";
        case 'c': return formatName("Sediment_conc_lev_%d_size_%d", lv, sz);
        case 'd': return formatName("Eddy-viscosity_%d", lv);
        case 'e': return "Epsilon";
        case 'f': return formatName("Bed_sediment_fraction_layer_%d_size_%d", lv, sz);
        case 'h': return "Roughness/Depth";
        case 'i': return "No_cells_vertical_direction";
        case 'j': return formatName("Bed_cohesion_%d", layer + 1);
        case 'k': return formatName("Turbulent_k_%d", lv);
        case 'l': return "Bed_sediment_thickness";
        case 'm': return "Bed_shear";
        case 'o': return "Maximum_size_fraction";
        case 'p': return formatName("Pressure_%d", lv);
        case 'q': return formatName("Water_Quality_%d ", lv);
        case 'r': return "Roughness";
        case 's': return "Bed_movement";
        case 't': return "Sediment_thickness";
        case 'v': return "Water_level";
        case 'w': return formatName("Uz_%d", lv);
        case 'x': return "Temperature_gradient";
        case 'y': return "Depth";
        case 'z': return "Bed_level";
        // g, n and letters of no quantity: their values are all 0.
        default: return "";
    }
}

// A letter that stands for no quantity writes no field: a field of zeros
// named "Error" would read as an error where there is none.
bool hasQuantity(const OutputVariable& item) { return item.letter == 'Z' || !planName(item, 0).empty(); }

// The first index is the sediment size, with 0 accepted, and the second the bed column. An absent
// array, a size outside 0 to F79_2 or an invalid column gives 0.
double sizeBedValue(double* const* a, int s, int b) {
    return a && s >= 0 && s <= F79_2 && isBedColumn(b) ? a[s][b] : 0.0;
}
double bedValue(const double* a, int b) { return a && isBedColumn(b) ? a[b] : 0.0; }

// Z as a bed-column letter (tracers on): by the item's own code at bed column B.
double bedColumnZ(int code, int b) {
    switch (code) {
        case 104: return bedValue(BmeanFraction, b);
        case 105: {
            // This concentration belongs to a flow cell, so the bed column is first mapped to its
            // cell through Bcell; a column without a valid cell gives 0.
            const int c = Bcell && isBedColumn(b) ? Bcell[b] : 0;
            return Cconc && isCell(c) ? Cconc[0][c] : 0.0;
        }
        case 106: return F417 > 0 ? sizeBedValue(Bplastic, PlotSize, b) : 0.0;
        case 107: return bedValue(F371Level, b);
        default: return 0.0;
    }
}

// Finds the value of one output item at one plan point, choosing between the bed column, the grid
// points and the cell at the plot level. It reads the shared PlotSize, PlotLayer and PlotLevel, so
// the first two must be set for the item before at is called.
class PlanValues {
public:
    // The choice is made once, from the block's first column, and holds for every point of the
    // block. If that column has no bed column, the bed letters are read through the cell at the
    // plot level instead.
    PlanValues(const GridBlock& block)
        : bedLettersOnBed_(NoBedCells > 0 && bedColumnOf(block.ifirst, block.jfirst) > 0) {}

    double at(const OutputVariable& item, const PlanPoint& p) const {
        const char letter = item.letter;
        // This test comes before the others, so with tracers on a Z item ends here, and the Z
        // cases further down serve the remaining situations.
        if (bedLettersOnBed_ && isBedColumnLetter(letter)) {
            const int b = bedColumnOf(p.ic, p.jc);
            if (letter == 'Z') return bedColumnZ(item.extra, b);
            LetterPlace place;
            place.cell = Bcell && isBedColumn(b) && isCell(Bcell[b]) ? Bcell[b] : 0;
            place.bedColumn = b;
            place.layer = PlotLayer;
            place.size = PlotSize;
            place.roughnessFallback = false;
            return letterQuantity(letter, place);
        }
        switch (letter) {
            case 'y': case 'z': case 'v': case 's': case 'M': case 't': {
                double sum = 0;
                // These quantities are stored at grid points while a plan point stands for a
                // column, so the four corners are averaged: 1.0, 1.2, 1.4 and 1.6 give 1.3.
                for (int n = 0; n < 4; ++n) sum += gridPointQuantity(letter, p.corners.i[n], p.corners.j[n]);
                return sum / 4;
            }
            case 'X': return gridPointQuantity('X', p.ic, p.jc);
            default: break;
        }
        if (letter == 'Z' && item.extra == 106 && F417 > 0) return sizeBedValue(Bplastic, PlotSize, bedColumnOf(p.i, p.j));
        if (letter == 'Z' && item.extra == 108 && F552 > 0)
            return DuneMarks && p.ic >= 0 && p.ic <= G1 + 2 && p.jc >= 0 && p.jc <= G1_2 + 2 ? DuneMarks[p.ic][p.jc]
                                                                                               : 0.0;
        LetterPlace place;
        // The remaining letters are read in a cell: the search starts at the column's lowest cell
        // and goes to the plot level. The bed column is taken from the cell found, and is 0 when
        // there is none.
        place.cell = cellAtLevel(lowestCell(p.ic, p.jc), PlotLevel);
        place.bedColumn = Cbedcell && place.cell != 0 ? Cbedcell[place.cell] : 0;
        place.layer = PlotLayer;
        place.size = PlotSize;
        place.zCode = item.extra;
        place.qualityRow = PlotSize;
        return letterQuantity(letter, place);
    }

private:
    bool bedLettersOnBed_;
};

// Fixes the level index at 1, which leaves the two-argument form that meanOverCorners takes.
double bedAt(int i, int j) { return levelAt(i, j, 1); }

double velocity(const double* a, int c) { return a && c != 0 ? a[c] : 0.0; }

// Writes the header, the points, the scalar fields and last the velocity vectors. The counts
// include the boundary ring: columns 2 to 11 by 2 to 6 give ni = 12 and nj = 7, so 84 points, and
// each field must then hold exactly 84 values.
void writePlan(VtkFile& out, const GridBlock& block) {
    std::FILE* f = out.stream();
    const int ni = block.ilast - block.ifirst + 3, nj = block.jlast - block.jfirst + 3;
    std::vector<PlanPoint> points;
    points.reserve(static_cast<std::size_t>(ni) * nj);
    // The i index runs fastest, as VTK expects of a structured grid. The field and vector loops
    // walk this same list, so their values stay matched to the points.
    for (int j = block.jfirst - 1; j <= block.jlast + 1; ++j)
        for (int i = block.ifirst - 1; i <= block.ilast + 1; ++i) points.push_back(planPoint(block, i, j));

    std::fprintf(f, "# vtk DataFile Version 2.0\n");
    std::fprintf(f, "FLOXA 2 %s %lf seconds.\n", vtkTitle().c_str(), stimet());
    std::fprintf(f, "ASCII\n");
    std::fprintf(f, "DATASET STRUCTURED_GRID\n");
    std::fprintf(f, "DIMENSIONS %d %d %d\n", ni, nj, 1);
    std::fprintf(f, "POINTS %d float\n", ni * nj);
    out.part("POINTS");
    for (const PlanPoint& p : points)
        std::fprintf(f, "%lf %lf %lf\n", out.value(meanOverCorners(p, gridX)), out.value(meanOverCorners(p, gridY)),
                     out.value(meanOverCorners(p, bedAt)));
    std::fprintf(f, "\n");
    std::fprintf(f, "POINT_DATA %d\n", ni * nj);

    // G24 is clamped to the size of the table, so a negative count gives an empty list and a large
    // one cannot read past the end.
    std::vector<OutputVariable> items(OutputVariables, OutputVariables + std::clamp(G24, 0, MaxOutputVariables + 1));
    // With no items listed, the plan still gets one, made from P3_4 and P4.
    if (items.empty()) items.push_back(OutputVariable{0, P3_4, 0, P4});
    const PlanValues values(block);
    VtkFieldNames names;
    // Reserves the name of the vector field written at the end, so that no scalar field can take
    // it.
    names.take("Velocities", "");
    for (const OutputVariable& item : items) {
        if (!hasQuantity(item)) continue;
        // The size and layer must be set before the value loop, because PlanValues::at reads them
        // from these shared variables and not from the item. The layer also goes into the field's
        // name.
        PlotSize = item.size;
        PlotLayer = itemLayer(item);
        const std::string name = names.take(planName(item, PlotLayer), "Z_variable_" + std::to_string(item.extra));
        std::fprintf(f, "\nSCALARS %s float\n", name.c_str());
        std::fprintf(f, "LOOKUP_TABLE default\n");
        out.part("field '" + name + "'");
        std::size_t n = 0;
        for (int row = 0; row < nj; ++row) {
            for (int col = 0; col < ni; ++col) out.general(" ", values.at(item, points[n++]));
            std::fprintf(f, "\n");
        }
    }

    std::fprintf(f, "\nVECTORS Velocities float\n");
    out.part("VECTORS Velocities");
    // This writes to the shared flow arrays themselves: entry 0, the index for no cell, is left at
    // 0 after the call.
    for (double* a : {Cxvel, Cyvel, Czvel})
        if (a) a[0] = 0.0;
    for (const PlanPoint& p : points) {
        // Where no cell is found the index is 0 and the point gets a zero vector, so the number of
        // vectors still equals the number of points.
        const int c = cellAtLevel(lowestCell(p.i, p.j), PlotLevel);
        std::fprintf(f, "%lf %lf %lf\n", out.value(velocity(Cxvel, c)), out.value(velocity(Cyvel, c)),
                     out.value(velocity(Czvel, c)));
    }
}

}  // namespace

int paraViewPlotBlock() {
    // The search runs from the highest block number down and takes the first block with a level
    // above 0: levels 1, 2 and 0 in blocks 1 to 3 give block 2. Otherwise block 1 is used.
    if (F268 == 1)
        for (int k = std::min(NoBlocks, MaxBlocks); k >= 1; --k)
            if (Blocks[k].level > 0) return k;
    return 1;
}

int writeParaView2D(int numbered, int block) {
    if (NoBlocks < 1 || !zval || !xval || !yval) {
        zlog("There is no grid in memory; the ParaView plan file was not written\n");
        return OutputFailed;
    }
    // Number printing follows the locale's decimal sign, so this scope has to be in place before
    // the first value is written and last until the file is closed.
    CLocaleScope cLocale;
    const OutputFileName file = planFileName(numbered, block);
    VtkFile out;
    if (!out.open(file.name, file.numbered)) return OutputFailed;
    // A file named after a block holds that block.
    const bool named = block > 0 && block <= std::min(NoBlocks, MaxBlocks);
    writePlan(out, Blocks[named ? block : paraViewPlotBlock()]);
    // A write error may show up only on closing, so the status text depends on this result and not
    // on writePlan having returned.
    const int result = out.close();
    if (result == OutputWritten) setStatusText("have written ParaView 2D file  ");
    return result;
}
