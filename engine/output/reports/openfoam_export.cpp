// The current grid and flow set-up as the input of an OpenFOAM case: a
// blockMesh dictionary with one hexahedral block per cell, the initial and
// boundary fields alpha.water, U, k, epsilon, nut, p_rgh and p, the mesh in
// polyMesh form (points, faces, owner, neighbour, boundary) and a plain list of
// cell-centre levels. Every file goes flat into the case directory; the user
// moves them into 0/, constant/polyMesh and system/.
//
// The boundary types of all three descriptions of the boundary (blockMeshDict,
// "boundary" and the field files) come from one table below, so that the mesh
// and the fields always agree and OpenFOAM accepts them together: the free
// surface is a plain patch (slip velocity, zero-gradient scalars), the bed and
// the sides are walls (wall functions, or slip when the case asks for sides
// without friction).
//
// The export runs from a window command, so a failure never ends the process:
// it stops the export, names the file or the counts in "zidido" and in the
// status line, and leaves the files already written where they are.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "engine/grid/bed_columns.h"
#include "engine/grid/metric.h"
#include "engine/output/column_walk.h"
#include "engine/output/output.h"
#include "engine/output/plot_points.h"
#include "engine/platform/c_locale.h"
#include "engine/setup/checked_file.h"
#include "engine/setup/zidido_log.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/blocks.h"
#include "engine/state/case_text.h"
#include "engine/state/contact.h"
#include "engine/state/control_f.h"
#include "engine/state/control_letters.h"
#include "engine/state/discharge_groups.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/metric_arrays.h"
#include "engine/state/output_arrays.h"
#include "engine/state/structured_grid.h"

namespace {

constexpr const char* Separator = "// * * * * * * * * * * * * * * * * * * * * * * * * * * * * * * * * //\n\n";

// ---------------------------------------------------------------------------
// The boundary: patches and their types
// ---------------------------------------------------------------------------

enum Patch { FreeSurface, InletWater, OutletWater, BedWall, RightSide, LeftSide, Outlet2 };

const char* patchName(Patch p) {
    switch (p) {
        case FreeSurface: return "freeSurface";
        case InletWater: return "inletWater";
        case OutletWater: return "outletWater";
        case BedWall: return "bedWall";
        case RightSide: return "rightSide";
        case LeftSide: return "leftSide";
        case Outlet2: return "outlet2";
    }
    return "";
}

// The mesh type of a patch, in blockMeshDict and in "boundary" alike. The
// sides stay walls whatever F 298 says: a side without friction is a slip
// condition of the fields, not a symmetry plane of the mesh.
const char* meshType(Patch p) { return p == BedWall || p == RightSide || p == LeftSide ? "wall" : "patch"; }

enum Field { AlphaWater, Velocity, TurbulentK, Epsilon, Nut, PRgh, Pressure };

// The velocities of the inlet and the outlet of U.
struct Velocities {
    double inlet = 0.0;
    double outlet = 0.0;
};

// One entry of the boundaryField of a field file: the type and the lines
// between the type line and the closing brace.
struct Entry {
    std::string type;
    std::string lines;
};

std::string valueLine(const char* value) { return std::string("        value           ") + value + ";\n"; }

std::string velocityValue(double u) {
    char text[96];
    std::snprintf(text, sizeof text, "        value           uniform (%lf 0 0);\n", u);
    return text;
}

// Sides without friction: U slips along them (K 2, or F 298 = 1), k and
// epsilon have zero gradient there (F 70, or F 298 = 1).
bool slipSidesU() { return K2 != 0 || F298 == 1; }
bool slipSidesTurbulence() { return F70 != 0 || F298 == 1; }

// The boundary condition of `field` on `patch`. Every type fits the mesh type
// of meshType(patch): wall functions on walls only, no symmetry plane on a
// plain patch.
Entry boundaryCondition(Field field, Patch patch, const Velocities& v) {
    const bool side = patch == RightSide || patch == LeftSide;
    switch (field) {
        case AlphaWater:
            if (patch == FreeSurface)
                return {"inletOutlet", "        inletValue      uniform 0;\n" + valueLine("uniform 0")};
            if (patch == InletWater) return {"fixedValue", "        value      uniform 1;\n"};
            return {"zeroGradient", ""};
        case Velocity:
            if (patch == FreeSurface) return {"slip", ""};
            if (patch == InletWater) return {"fixedValue", velocityValue(v.inlet)};
            if (patch == OutletWater) return {"fixedValue", velocityValue(v.outlet)};
            if (side && slipSidesU()) return {"slip", ""};
            return {"fixedValue", valueLine("uniform (0 0 0)")};
        case TurbulentK:
            if (patch == InletWater) return {"fixedValue", valueLine("uniform 0.375")};
            if (patch == BedWall || (side && !slipSidesTurbulence()))
                return {"kqRWallFunction", valueLine("uniform 0.375")};
            return {"zeroGradient", ""};
        case Epsilon:
            if (patch == InletWater) return {"fixedValue", valueLine("uniform 1.0")};
            if (patch == BedWall || (side && !slipSidesTurbulence()))
                return {"epsilonWallFunction", valueLine("uniform 0.375")};
            return {"zeroGradient", ""};
        case Nut:
            if (patch == BedWall) {
                char roughness[96];
                std::snprintf(roughness, sizeof roughness, "        roughnessHeight           %lf;\n", F16);
                return {"nutURoughWallFunction", valueLine("0") + roughness +
                                                     "        roughnessConstant           0.5;\n"
                                                     "        roughnessFactor           1;\n" +
                                                     valueLine("uniform 0")};
            }
            if (side) return {"nutkWallFunction", valueLine("uniform 0")};
            if (patch == FreeSurface || patch == InletWater) return {"calculated", valueLine("uniform 0")};
            return {"zeroGradient", ""};
        case PRgh:
            if (patch == OutletWater) return {"fixedValue", valueLine("uniform 0")};
            return {"fixedFluxPressure", valueLine("uniform 0")};
        case Pressure:
            if (patch == OutletWater) return {"fixedValue", valueLine("uniform 0")};
            return {"zeroGradient", ""};
    }
    return {"zeroGradient", ""};
}

// The second outlet above level F 298_3 has no faces of its own in the mesh;
// its entries only serve a user who splits the outlet by hand.
bool hasSecondOutlet() { return F298_3 < 1e10; }

struct FieldFile {
    Field field;
    const char* name;
    const char* className;
    const char* object;
    bool located;  // has the location line "0"
    const char* dimensions;
    const char* internalField;
    std::vector<Patch> order;  // the entries, in the order written
};

std::vector<FieldFile> fieldFiles() {
    const std::vector<Patch> wallsFirst = {BedWall, LeftSide, RightSide, FreeSurface, InletWater, OutletWater};
    std::vector<Patch> epsilonOrder = wallsFirst;
    // Sides without friction come right side first.
    if (slipSidesTurbulence()) std::swap(epsilonOrder[1], epsilonOrder[2]);
    std::vector<FieldFile> files = {
        {AlphaWater, "alpha.water", "volScalarField", "alpha", false, "[0 0 0 0 0 0 0]", "uniform 0",
         {BedWall, FreeSurface, InletWater, OutletWater, RightSide, LeftSide}},
        {Velocity, "U", "volVectorField", "U", false, "[0 1 -1 0 0 0 0]", "uniform (0.01 0 0)",
         {FreeSurface, BedWall, LeftSide, RightSide, InletWater, OutletWater}},
        {TurbulentK, "k", "volScalarField", "k", true, "[0 2 -2 0 0 0 0]", "uniform 0.375", wallsFirst},
        {Epsilon, "epsilon", "volScalarField", "epsilon", true, "[0 2 -3 0 0 0 0]", "uniform 14.0", epsilonOrder},
        {Nut, "nut", "volScalarField", "nut", true, "[0 2 -1 0 0 0 0]", "uniform 0", wallsFirst},
        {PRgh, "p_rgh", "volScalarField", "p_rgh", true, "[1 -1 -2 0 0 0 0]", "uniform 0", wallsFirst},
        {Pressure, "p", "volScalarField", "p", true, "[0 2 -2 0 0 0 0]", "uniform 0", wallsFirst},
    };
    if (hasSecondOutlet())
        for (FieldFile& f : files)
            if (f.field != AlphaWater && f.field != Pressure) f.order.push_back(Outlet2);
    return files;
}

// The second outlet's entries: as the outlet, except that its velocity is 0
// and its modified pressure is held by the flux.
Entry secondOutletCondition(Field field) {
    switch (field) {
        case Velocity: return {"fixedValue", valueLine("uniform (0 0 0)")};
        case PRgh: return {"fixedFluxPressure", valueLine("uniform 0")};
        default: return {"zeroGradient", ""};
    }
}

// ---------------------------------------------------------------------------
// Files and failures
// ---------------------------------------------------------------------------

// Set once the export has stopped on a failure; the later files are then not
// written.
struct Stop {
    bool stopped = false;
};

// Stops the export: the message goes to "zidido" with a note that the case
// is incomplete, and the status line names it.
void stopExport(Stop& stop, const std::string& logText, const std::string& status) {
    if (!zlogTry("%sThe OpenFOAM case is incomplete; the files written before this one stay\n\n",
                 logText.c_str()))
        setStatusText(CannotOpenZidido);
    else
        setStatusText(status.c_str());
    stop.stopped = true;
}

// A file of the export, written under a temporary name and put in place
// when complete, so that a failed write leaves no half file and an earlier
// file of the name stays. A file that cannot be created, or whose writing
// fails (a full disk), stops the export.
class ExportFile {
public:
    ExportFile(const char* name, Stop& stop) : name_(name), stop_(stop), file_(name) {
        // The file layer has logged the name and the reason.
        if (!file_) stopExport(stop_, "", std::string("cannot open file '") + name + "' ");
    }
    ExportFile(const ExportFile&) = delete;
    ExportFile& operator=(const ExportFile&) = delete;
    bool ok() const { return static_cast<bool>(file_); }
    std::FILE* get() const { return file_.get(); }
    // Puts the file in place; false (and the export stopped) when it did not
    // write. The file layer has logged the reason.
    bool finish() {
        if (file_.finish()) return true;
        stopExport(stop_, "", std::string("Error writing file '") + name_ + "' ");
        return false;
    }

private:
    const char* name_;
    Stop& stop_;
    CheckedFile file_;
};

// The case title for a comment line: from its second character, without
// control characters, and with "*/" broken up so the comment stays one.
std::string commentTitle() {
    std::string title = headerText(Title + 1, TitleSize - 1);
    for (std::size_t at; (at = title.find("*/")) != std::string::npos;) title.replace(at, 2, "* /");
    return title;
}

void writeHeader(std::FILE* f, const char* className, const char* location, const char* object,
                 const std::string& note = "") {
    std::fprintf(f, "FoamFile \n{\n");
    std::fprintf(f, "    version      2.0;\n");
    std::fprintf(f, "    format       ascii;\n");
    std::fprintf(f, "    class        %s;\n", className);
    std::fprintf(f, "%s", note.c_str());
    if (location) std::fprintf(f, "    location     %s;\n", location);
    std::fprintf(f, "    object       %s;\n}\n\n", object);
    std::fprintf(f, "%s", Separator);
}

void writeFileComment(std::FILE* f, const char* name) {
    std::fprintf(f, "/* OpenFOAM %s file from FLOXA 2 %s */\n\n", name, commentTitle().c_str());
}

// ---------------------------------------------------------------------------
// blockMeshDict
// ---------------------------------------------------------------------------

int cellCorner(int corner, int c) {
    int* const corners[8] = {Cpoint1, Cpoint2, Cpoint3, Cpoint4, Cpoint5, Cpoint6, Cpoint7, Cpoint8};
    return corners[corner - 1][c];
}

// The column index i of cell c's bed column; 0 when it has none.
int columnI(int c) {
    const int b = Cbedcell ? Cbedcell[c] : 0;
    return b >= 1 && b <= NoBedCells && Bkooi ? Bkooi[b] : 0;
}

void blockFace(std::FILE* f, int c, int a, int b, int d, int e) {
    std::fprintf(f, "         (%d %d %d %d)\n", cellCorner(a, c) - 1, cellCorner(b, c) - 1, cellCorner(d, c) - 1,
                 cellCorner(e, c) - 1);
}

// A side face whose two vertical edges have both collapsed has no area; the
// blockMesh patches leave it out.
bool collapsedSide(int c, int a, int b, int d, int e) {
    return cellCorner(a, c) == cellCorner(b, c) && cellCorner(d, c) == cellCorner(e, c);
}

void beginPatch(std::FILE* f, Patch p) {
    std::fprintf(f, "   %s\n   {\n", patchName(p));
    std::fprintf(f, "      type %s;\n", meshType(p));
    std::fprintf(f, "      faces\n      (\n");
}

void endPatch(std::FILE* f) { std::fprintf(f, "      );\n   }\n\n"); }

void writeBlockMeshDict(Stop& stop) {
    ExportFile file("blockMeshDict", stop);
    if (!file.ok()) return;
    std::FILE* f = file.get();
    const GridBlock& block = Blocks[1];
    std::fprintf(f, "/* OpenFOAM grid file from FLOXA 2.486 or later %s */\n\n", commentTitle().c_str());
    std::fprintf(f, "FoamFile \n{\n    version      2.0;\n    format       ascii;\n\n");
    std::fprintf(f, "    class        dictionary;\n    object       blockMeshDict;\n}\n\n%s", Separator);
    std::fprintf(f, "convertToMeters 1;\n\n");
    std::fprintf(f, "vertices        \n(\n");
    for (int p = 1; p <= NoPoints; ++p) std::fprintf(f, "     (%lf %lf %lf)\n", PointX[p], PointY[p], PointZ[p]);
    std::fprintf(f, ");\n\n");
    std::fprintf(f, "blocks      \n(\n");
    for (int c = 1; c <= NoCells; ++c) {
        std::fprintf(f, "     hex (");
        for (int k = 1; k <= 8; ++k) std::fprintf(f, k < 8 ? "%d " : "%d", cellCorner(k, c) - 1);
        std::fprintf(f, ")  (%d %d %d) simpleGrading (1 1 1)\n", F516, F516_2, F516_3);
    }
    std::fprintf(f, ");\n\n");
    std::fprintf(f, "edges \n(\n);\n\n");
    std::fprintf(f, "boundary    \n(\n");

    beginPatch(f, FreeSurface);
    for (int c = 1; c <= NoCells; ++c)
        if (Ccellt[c] == 0) blockFace(f, c, 5, 6, 7, 8);
    endPatch(f);

    beginPatch(f, InletWater);
    for (int c = 1; c <= NoCells; ++c)
        if (Ccellw[c] == 0 && columnI(c) == block.ifirst && !collapsedSide(c, 1, 5, 4, 8)) blockFace(f, c, 1, 5, 8, 4);
    endPatch(f);

    beginPatch(f, OutletWater);
    for (int c = 1; c <= NoCells; ++c)
        if (Ccelle[c] == 0 && columnI(c) == block.ilast && !collapsedSide(c, 2, 6, 3, 7)) blockFace(f, c, 2, 3, 7, 6);
    endPatch(f);

    beginPatch(f, BedWall);
    for (int c = 1; c <= NoCells; ++c)
        if (Ccellb[c] == 0) blockFace(f, c, 4, 3, 2, 1);
    endPatch(f);

    beginPatch(f, RightSide);
    for (int c = 1; c <= NoCells; ++c)
        if (Ccells[c] == 0 && !collapsedSide(c, 1, 5, 2, 6)) blockFace(f, c, 1, 2, 6, 5);
    endPatch(f);

    // The left side also takes the closed east and west ends of columns that
    // are not the inlet or the outlet.
    beginPatch(f, LeftSide);
    for (int c = 1; c <= NoCells; ++c)
        if (Ccelln[c] == 0 && !collapsedSide(c, 3, 7, 4, 8)) blockFace(f, c, 3, 4, 8, 7);
    for (int c = 1; c <= NoCells; ++c)
        if (Ccelle[c] == 0 && columnI(c) < block.ilast) blockFace(f, c, 2, 3, 7, 6);
    for (int c = 1; c <= NoCells; ++c)
        if (Ccellw[c] == 0 && columnI(c) > block.ifirst) blockFace(f, c, 1, 5, 8, 4);
    endPatch(f);

    std::fprintf(f, ")\n\n");
    std::fprintf(f, "mergePatchPairs\n(\n);\n\n");
    std::fprintf(f, "\n\n");
    std::fprintf(f, "//**************************************************************//\n\n");
    file.finish();
}

// ---------------------------------------------------------------------------
// Field files
// ---------------------------------------------------------------------------

// The inlet and outlet areas of block 1 and the velocities from them.
struct Areas {
    double ax = 0, ay = 0;  // inlet
    double bx = 0, by = 0;  // lower outlet
    double cx = 0, cy = 0;  // upper outlet
};

int bottomCell(int i, int j) {
    if (!zval || i < 0 || i > G1 + 1 || j < 0 || j > G1_2 + 1) return 0;
    const int c = static_cast<int>(zval[i][j][0]);
    return isCell(c) ? c : 0;
}

Areas sectionAreas() {
    Areas a;
    const GridBlock& block = Blocks[1];
    for (int j = block.jfirst; j <= block.jlast; ++j) {
        walkColumn(Ccellt, bottomCell(block.ifirst, j), [&](int c) {
            const int f = Csurfw[c];
            if (isFace(f) && PointZ[Cpoint1[c]] < F298_2) {
                a.ax += FvecX[f];
                a.ay += FvecY[f];
            }
        });
        walkColumn(Ccellt, bottomCell(block.ilast, j), [&](int c) {
            const int f = Csurfe[c];
            if (!isFace(f)) return;
            const double level = PointZ[Cpoint1[c]];
            if (level < F298_3) {
                a.bx += FvecX[f];
                a.by += FvecY[f];
            }
            if (level > F298_3) {
                a.cx += FvecX[f];
                a.cy += FvecY[f];
            }
        });
    }
    return a;
}

// Discharge group 1 exists when it has faces or the points that define them.
bool hasDischargeGroup1() {
    const DischargeGroup& g = DischargeGroups[1];
    return g.surfno > 0 || g.xyno > 0;
}

// Velocity = discharge / area; the notes say where a velocity is 0 because it
// has no value (no discharge group 1, or a section without area).
Velocities sectionVelocities(const Areas& a, std::string& notes) {
    Velocities v;
    if (!hasDischargeGroup1()) {
        notes += "/* There is no discharge group 1: the inlet and outlet velocities are written as 0 */\n";
        return v;
    }
    const double q = DischargeGroups[1].discharge * 0.001;
    if (a.ax != 0.0 && std::isfinite(q / a.ax))
        v.inlet = q / a.ax;
    else
        notes += "/* The inlet area is 0: the inlet velocity is written as 0 */\n";
    if (a.bx != 0.0 && std::isfinite(q / a.bx))
        v.outlet = q / a.bx;
    else
        notes += "/* The outlet area is 0: the outlet velocity is written as 0 */\n";
    return v;
}

void writeFieldFile(const FieldFile& file, const Velocities& v, const std::string& areaLines, Stop& stop) {
    ExportFile out(file.name, stop);
    if (!out.ok()) return;
    std::FILE* f = out.get();
    if (file.field == Velocity) std::fprintf(f, "%s", areaLines.c_str());
    writeFileComment(f, file.name);
    writeHeader(f, file.className, file.located ? "\"0\"" : nullptr, file.object);
    std::fprintf(f, "dimensions      %s;\n\n", file.dimensions);
    std::fprintf(f, "internalField   %s;\n\n", file.internalField);
    std::fprintf(f, "boundaryField\n{\n");
    for (Patch p : file.order) {
        const Entry e = p == Outlet2 ? secondOutletCondition(file.field) : boundaryCondition(file.field, p, v);
        std::fprintf(f, "    %s\n    {\n        type            %s;\n%s    }\n", patchName(p), e.type.c_str(),
                     e.lines.c_str());
    }
    std::fprintf(f, "    defaultFaces\n    {\n        type            empty;\n    }\n}\n");
    std::fprintf(f, "\n%s", Separator);
    out.finish();
}

void writeFieldFiles(Stop& stop) {
    const Areas a = sectionAreas();
    std::string notes;
    const Velocities v = sectionVelocities(a, notes);
    char line[200];
    std::string areaLines;
    std::snprintf(line, sizeof line, "/* Inlet area_x: %20.12lf m2, area_y: %20.12lf m2 */\n", a.ax, a.ay);
    areaLines += line;
    std::snprintf(line, sizeof line, "/* Outlet area1_x: %20.12lf m2, outlet area1_y: %20.12lf m2 (lower) */\n", a.bx,
                  a.by);
    areaLines += line;
    std::snprintf(line, sizeof line, "/* Outlet area2_x: %20.12lf m2, outlet area2_y: %20.12lf m2 (upper) */\n", a.cx,
                  a.cy);
    areaLines += line;
    areaLines += notes;
    areaLines += "/* Use the area information when giving the velocities in the inlet and outlet */\n";
    areaLines += "/* sections below, by computing the velocity as discharge divided by area.     */\n\n";
    for (const FieldFile& file : fieldFiles()) {
        writeFieldFile(file, v, areaLines, stop);
        if (stop.stopped) return;
    }
}

// ---------------------------------------------------------------------------
// The polyMesh
// ---------------------------------------------------------------------------

// One face of the faces file: its engine face and its corners as written
// (3 or 4 point numbers, from 1).
struct FoamFace {
    int face;
    int n;
    int p[4];
};

struct FaceCounts {
    int internal = 0, surf = 0, inlet = 0, outlet = 0, bed = 0, right = 0, left = 0;
    int total() const { return internal + surf + inlet + outlet + bed + right + left; }
};

// Face f with its corners as the engine keeps them (Fpoint1..Fpoint4, a b c
// d), or reversed (a d c b). A collapsed edge (two equal neighbouring
// corners, from cells whose vertical edge has no height) leaves the corner
// out, so the face is a triangle: OpenFOAM accepts no repeated point in a
// face. Which pair is equal depends on the side (a = d or b = c on the east
// and west faces, a = b or c = d on the north and south faces), so every
// neighbouring pair is looked at.
FoamFace faceOf(int f, bool reversed) {
    const int a = Fpoint1[f], b = Fpoint2[f], c = Fpoint3[f], d = Fpoint4[f];
    const int corners[4] = {a, reversed ? d : b, c, reversed ? b : d};
    FoamFace face{f, 0, {0, 0, 0, 0}};
    for (int k = 0; k < 4; ++k)
        if (corners[k] != corners[(k + 3) % 4]) face.p[face.n++] = corners[k];
    // All four corners one point: nothing is left to write but that point.
    if (face.n == 0) face.p[face.n++] = a;
    return face;
}

// The cell that owns face f in OpenFOAM's sense: the smaller of its cells.
int ownerOf(int f) {
    const int c1 = Fcell1[f], c2 = Fcell2[f];
    if (c1 > 0 && c2 > 0) return std::min(c1, c2);
    return c1 > 0 ? c1 : c2;
}

// The faces in the order of the faces file. Internal faces are sorted by
// (owner, neighbour) with the owner the smaller cell: OpenFOAM needs this
// upper-triangular order, and the engine numbers faces by cell creation. The
// engine's corner order points from Fcell1 to Fcell2; where Fcell1 is the
// larger cell the corners are reversed, so the normal points from owner to
// neighbour. The boundary faces point outward in the orders below.
std::vector<FoamFace> polyMeshFaces(FaceCounts& n) {
    std::vector<FoamFace> faces;
    faces.reserve(static_cast<std::size_t>(std::max(NoSurfaces, 0)));
    std::vector<std::pair<std::pair<int, int>, int>> internal;
    for (int f = 1; f <= NoSurfaces; ++f) {
        const int c1 = Fcell1[f], c2 = Fcell2[f];
        if (c1 > 0 && c2 > 0) internal.push_back({{std::min(c1, c2), std::max(c1, c2)}, f});
    }
    std::sort(internal.begin(), internal.end());
    for (const auto& [cells, f] : internal) faces.push_back(faceOf(f, Fcell1[f] > Fcell2[f]));
    n.internal = static_cast<int>(internal.size());

    const GridBlock& block = Blocks[1];
    auto add = [&faces](int& count, const FoamFace& face) {
        faces.push_back(face);
        ++count;
    };
    for (int i = block.ifirst; i <= block.ilast; ++i)
        for (int j = block.jfirst; j <= block.jlast; ++j) {
            const int bottom = bottomCell(i, j);
            if (bottom == 0) continue;
            const int f = Csurft[columnEnd(Ccellt, bottom)];
            add(n.surf, faceOf(f, false));
        }
    for (int j = block.jfirst; j <= block.jlast; ++j)
        walkColumn(Ccellt, bottomCell(block.ifirst, j), [&](int c) { add(n.inlet, faceOf(Csurfw[c], true)); });
    for (int j = block.jfirst; j <= block.jlast; ++j)
        walkColumn(Ccellt, bottomCell(block.ilast, j), [&](int c) { add(n.outlet, faceOf(Csurfe[c], false)); });
    for (int i = block.ifirst; i <= block.ilast; ++i)
        for (int j = block.jfirst; j <= block.jlast; ++j) {
            const int bottom = bottomCell(i, j);
            if (bottom == 0) continue;
            const int f = Csurfb[bottom];
            add(n.bed, faceOf(f, true));
        }
    for (int i = block.ifirst; i <= block.ilast; ++i)
        walkColumn(Ccellt, bottomCell(i, block.jfirst), [&](int c) { add(n.right, faceOf(Csurfs[c], true)); });
    for (int i = block.ifirst; i <= block.ilast; ++i)
        walkColumn(Ccellt, bottomCell(i, block.jlast), [&](int c) { add(n.left, faceOf(Csurfn[c], false)); });
    return faces;
}

// Every face once and every face with a cell: what the owner file needs.
// False after a message when one is missing or doubled.
bool checkFaces(const std::vector<FoamFace>& faces, const FaceCounts& n, Stop& stop) {
    char text[600];
    if (n.total() != NoSurfaces) {
        std::snprintf(text, sizeof text,
                      "Error in making OpenFOAM 'faces' file\n"
                      "NoSurfaces = %d, OpenFOAM surfaces = %d (internal %d, surface %d, inlet %d, outlet %d, bed %d, "
                      "sides %d %d): one block without inner walls only\n",
                      NoSurfaces, n.total(), n.internal, n.surf, n.inlet, n.outlet, n.bed, n.left, n.right);
        char status[160];
        std::snprintf(status, sizeof status, "Error in making OpenFOAM 'faces' file: %d faces of %d ", n.total(),
                      NoSurfaces);
        stopExport(stop, text, status);
        return false;
    }
    std::vector<char> seen(static_cast<std::size_t>(NoSurfaces) + 1, 0);
    for (std::size_t k = 0; k < faces.size(); ++k) {
        const int f = faces[k].face;
        if (!isFace(f) || ownerOf(f) <= 0) {
            std::snprintf(text, sizeof text, "Error in making owner file: i = %d, j = %d, k = 0\n", static_cast<int>(k),
                          f);
            char status[160];
            std::snprintf(status, sizeof status, "Error in making OpenFOAM 'owner' file: face %d has no cell ", f);
            stopExport(stop, text, status);
            return false;
        }
        if (seen[static_cast<std::size_t>(f)]) {
            std::snprintf(text, sizeof text, "Error in making OpenFOAM 'faces' file: face %d is listed twice\n", f);
            char status[160];
            std::snprintf(status, sizeof status, "Error in making OpenFOAM 'faces' file: face %d twice ", f);
            stopExport(stop, text, status);
            return false;
        }
        seen[static_cast<std::size_t>(f)] = 1;
    }
    return true;
}

void writePoints(Stop& stop) {
    ExportFile out("points", stop);
    if (!out.ok()) return;
    std::FILE* f = out.get();
    writeFileComment(f, "points");
    writeHeader(f, "vectorField", "constant/polyMesh", "points");
    std::fprintf(f, "%d\n(\n", NoPoints);
    for (int p = 1; p <= NoPoints; ++p) std::fprintf(f, "(%lf %lf %lf)\n", PointX[p], PointY[p], PointZ[p]);
    std::fprintf(f, ")\n%s", Separator);
    out.finish();
}

void writeFaces(const std::vector<FoamFace>& faces, Stop& stop) {
    ExportFile out("faces", stop);
    if (!out.ok()) return;
    std::FILE* f = out.get();
    writeFileComment(f, "faces");
    writeHeader(f, "faceList", "constant/polyMesh", "faces");
    std::fprintf(f, "%d\n(\n", NoSurfaces);
    for (const FoamFace& face : faces) {
        std::fprintf(f, "%d(", face.n);
        for (int k = 0; k < face.n; ++k) std::fprintf(f, k + 1 < face.n ? "%d " : "%d)\n", face.p[k] - 1);
    }
    std::fprintf(f, ")\n%s", Separator);
    out.finish();
}

std::string sizesNote(int nInternal) {
    char note[200];
    std::snprintf(note, sizeof note, "    note         \"nPoints: %d nCells %d nFaces: %d nInternalFaces %d\";\n",
                  NoPoints, NoCells, NoSurfaces, nInternal);
    return note;
}

void writeOwner(int nInternal, Stop& stop) {
    ExportFile out("owner", stop);
    if (!out.ok()) return;
    std::FILE* f = out.get();
    writeFileComment(f, "owner");
    writeHeader(f, "labelList", "\"constant/polyMesh\"", "owner", sizesNote(nInternal));
    std::fprintf(f, "%d\n(\n", NoSurfaces);
    for (int face : FoamFaceList) std::fprintf(f, "%d\n", ownerOf(face) - 1);
    std::fprintf(f, ")\n%s", Separator);
    out.finish();
}

void writeNeighbour(int nInternal, Stop& stop) {
    ExportFile out("neighbour", stop);
    if (!out.ok()) return;
    std::FILE* f = out.get();
    writeFileComment(f, "neighbour");
    writeHeader(f, "labelList", "\"constant/polyMesh\"", "neighbour", sizesNote(nInternal));
    std::fprintf(f, "%d\n(\n", nInternal);
    for (int k = 0; k < nInternal; ++k) {
        const int face = FoamFaceList[static_cast<std::size_t>(k)];
        std::fprintf(f, "%d\n", std::max(Fcell1[face], Fcell2[face]) - 1);
    }
    std::fprintf(f, ")\n%s", Separator);
    out.finish();
}

void writeBoundary(const FaceCounts& n, Stop& stop) {
    ExportFile out("boundary", stop);
    if (!out.ok()) return;
    std::FILE* f = out.get();
    writeFileComment(f, "boundary");
    writeHeader(f, "polyBoundaryMesh", "\"constant/polyMesh\"", "boundary");
    std::fprintf(f, "6\n(\n");
    const std::pair<Patch, int> patches[6] = {{FreeSurface, n.surf}, {InletWater, n.inlet}, {OutletWater, n.outlet},
                                              {BedWall, n.bed},      {RightSide, n.right},  {LeftSide, n.left}};
    int start = n.internal;
    for (const auto& [patch, count] : patches) {
        std::fprintf(f, "    %s\n    {\n        type              %s;\n", patchName(patch), meshType(patch));
        if (std::string(meshType(patch)) == "wall") std::fprintf(f, "        inGroups          List<word> 1(wall);\n");
        std::fprintf(f, "        nFaces            %d;\n", count);
        std::fprintf(f, "        startFace         %d;\n    }\n", start);
        start += count;
    }
    std::fprintf(f, ")\n");
    std::fprintf(f, "\n%s", Separator);
    out.finish();
}

void writeLevels(Stop& stop) {
    ExportFile out("levels", stop);
    if (!out.ok()) return;
    std::FILE* f = out.get();
    std::fprintf(f, "Cell no.     levels[m]\n");
    for (int c = 1; c <= NoCells; ++c) std::fprintf(f, "%d    %lf\n", c, Cz[c]);
    out.finish();
}

}  // namespace

void writeOpenFoam() {
    if (!gridInMemory() || NoCells < 1 || NoSurfaces < 1 || !Fcell1 || !Fpoint1 || !Csurft) {
        if (!zlogTry("There is no grid in memory; the OpenFOAM files were not written\n"))
            setStatusText(CannotOpenZidido);
        else
            setStatusText(" No grid for the OpenFOAM files ");
        return;
    }
    if (metric() != 0) return;  // metric has said why in "zidido" and the status line
    BedMake();
    CLocaleScope cLocale;
    Stop stop;
    writeBlockMeshDict(stop);
    if (!stop.stopped) writeFieldFiles(stop);
    if (!stop.stopped) writePoints(stop);
    if (stop.stopped) return;

    FaceCounts n;
    const std::vector<FoamFace> faces = polyMeshFaces(n);
    FoamFaceList.clear();
    for (const FoamFace& face : faces) FoamFaceList.push_back(face.face);
    if (!checkFaces(faces, n, stop)) return;
    const auto flat = std::count_if(faces.begin(), faces.end(), [](const FoamFace& face) { return face.n < 3; });
    if (flat > 0)
        zlogTry("Warning: %d faces of the OpenFOAM 'faces' file have fewer than three distinct corners (edges "
                "without height); OpenFOAM does not accept such faces\n",
                static_cast<int>(flat));
    writeFaces(faces, stop);
    if (!stop.stopped) writeOwner(n.internal, stop);
    if (!stop.stopped) writeNeighbour(n.internal, stop);
    if (!stop.stopped) writeBoundary(n, stop);
    if (!stop.stopped) writeLevels(stop);
    if (stop.stopped) return;
    zlogTry("Have written the OpenFOAM files: %d points, %d cells, %d faces (%d internal)\n", NoPoints, NoCells,
            NoSurfaces, n.internal);
    setStatusText(" Have written OpenFOAM files ");
}

void exportOpenFoam() { writeOpenFoam(); }
