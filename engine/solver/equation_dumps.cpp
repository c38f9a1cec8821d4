// The state of one cell's equation appended to "zidido", so that a user can
// see why an equation misbehaves: the debug cell of F 218, the suspicious
// cells of the pressure correction (F 183) and a wedge cell with a large
// continuity defect. Each dump is written as one block, so that the lines of
// two threads never interleave.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "engine/setup/zidido_log.h"
#include "engine/solver/equation.h"
#include "engine/solver/solver.h"
#include "engine/state/contact.h"
#include "engine/state/control_f.h"
#include "engine/state/equation.h"
#include "engine/state/equation_arrays.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"

namespace {

// Gathers the stored state of one cell into a string and hands it to the log in a single call. Two
// of the three writers build their text from the shared helpers below, while the wedge dump lays
// out its own lines in other side orders. The helpers index the neighbour and face tables with the
// cell number unchecked, so each writer first tests or clamps it to 1..NoCells. The numbers found
// in those tables then go through the range-tested readers. The solver arrays are only read, but
// the pressure-correction dump also changes F183.
bool isCell(int c) { return c >= 1 && c <= NoCells; }

// Entries of missing arrays, and of neighbours or faces that do not exist
// (number 0, or a number outside the tables), read as 0.
double cellValue(const double* a, int c) { return a && c >= 0 && c <= NoCells ? a[c] : 0.0; }
double faceValue(const double* a, int f) { return a && f >= 0 && f <= NoSurfaces ? a[f] : 0.0; }
// The overload for flags and cell numbers returns int because its results go to %d; the pointer
// type of the array picks it.
int faceValue(const int* a, int f) { return a && f >= 0 && f <= NoSurfaces ? a[f] : 0; }

// The members stand in the order of the "wsentb" labels. Both functions below fill them by
// position, so a reordering here without one there would swap directions silently.
struct Sides {
    int w, s, e, n, t, b;
};
Sides neighboursOf(int c) { return {Ccellw[c], Ccells[c], Ccelle[c], Ccelln[c], Ccellt[c], Ccellb[c]}; }
Sides facesOf(int c) { return {Csurfw[c], Csurfs[c], Csurfe[c], Csurfn[c], Csurft[c], Csurfb[c]}; }

void appendEquationLines(std::string& out, int c) {
    const Sides nb = neighboursOf(c);
    appendReport(out, "Cf = %lf, Cap = %lf, Csource = %lf\n", cellValue(Cf, c), cellValue(Cap, c),
                 cellValue(Csource, c));
    // k and epsilon use %le because %lf keeps six decimals: a k of 2e-9 would print as 0.000000.
    appendReport(out, "Velocities: %lf %lf %lf, Diffusion, k, epsilon: %lf %le %le, Volume: %lf\n",
                 cellValue(Cxvel, c), cellValue(Cyvel, c), cellValue(Czvel, c), cellValue(CnutH, c),
                 cellValue(Ckinen, c), cellValue(Cepsilon, c), cellValue(Cvol, c));
    appendReport(out, "Neigbours id: wsentb: %d %d %d %d %d %d\n", nb.w, nb.s, nb.e, nb.n, nb.t, nb.b);
    appendReport(out, "Neigbours anb: wsentb: %le %le %le %le %le %le\n", cellValue(Caw, c), cellValue(Cas, c),
                 cellValue(Cae, c), cellValue(Can, c), cellValue(Cat, c), cellValue(Cab, c));
}

void appendFaceLines(std::string& out, int c) {
    const Sides f = facesOf(c);
    appendReport(out, "Neigbours areas: wsen: %le %le %le %le\n", faceValue(Farea, f.w), faceValue(Farea, f.s),
                 faceValue(Farea, f.e), faceValue(Farea, f.n));
    appendReport(out, "Neigbours fluxes: wsentb: %le %le %le %le %le %le\n", faceValue(Fflux, f.w),
                 faceValue(Fflux, f.s), faceValue(Fflux, f.e), faceValue(Fflux, f.n), faceValue(Fflux, f.t),
                 faceValue(Fflux, f.b));
}

// The label becomes part of the printf format, so it must not contain a percent sign. The cell's
// own value comes first (the l of "lwsentb"), then its six neighbours.
void appendInvApLine(std::string& out, const char* label, int c) {
    const Sides nb = neighboursOf(c);
    std::string format = label;
    format += ": lwsentb: %lf %lf %lf %lf %lf %lf %lf\n";
    // snprintf cuts a longer line instead of writing past the buffer. A value of 1e100 takes 108
    // characters in %lf, so five of them already exceed it.
    char line[512];
    std::snprintf(line, sizeof line, format.c_str(), cellValue(CinvAp, c), cellValue(CinvAp, nb.w),
                  cellValue(CinvAp, nb.s), cellValue(CinvAp, nb.e), cellValue(CinvAp, nb.n), cellValue(CinvAp, nb.t),
                  cellValue(CinvAp, nb.b));
    out += line;
}

void writeBlock(const std::string& out) {
    // The text is passed as an argument to "%s", so a percent sign within it is not taken as a
    // format.
    if (!zlogTry("%s", out.c_str())) cannotOpenLogExit();
}

}  // namespace

void writeBugtrap(int innerIteration) {
    const int c = cellno;
    if (!isCell(c)) {
        // A bad cell number still leaves a line with the valid range, so that the user can tell a
        // wrong F 218 from a dump that was never reached.
        writeBlock("Bugtrap: cell " + std::to_string(c) + " of F 218 is not a cell of the grid (1.." +
                   std::to_string(NoCells) + "); no dump\n");
        return;
    }
    const Sides f = facesOf(c);
    std::string out;
    appendReport(out, "Bugtrap, values for Iter = %d, cellno = %d, Equation = %d, InnerIter = %d\n", Iter.load(), c,
                 Equation, innerIteration);
    appendEquationLines(out, c);
    // These faces follow the same w s e n t b order as the neighbour cells above, so each column
    // of the next two lines can be compared with the neighbour on that side.
    appendReport(out, "Neigbour surfaces id: %d %d %d %d %d %d\n", f.w, f.s, f.e, f.n, f.t, f.b);
    appendReport(out, "Neigbour surfaces neighbours id 1: %d %d %d %d %d %d\n", faceValue(Fcell1, f.w),
                 faceValue(Fcell1, f.s), faceValue(Fcell1, f.e), faceValue(Fcell1, f.n), faceValue(Fcell1, f.t),
                 faceValue(Fcell1, f.b));
    appendReport(out, "Neigbour surfaces neighbours id 2: %d %d %d %d %d %d\n", faceValue(Fcell2, f.w),
                 faceValue(Fcell2, f.s), faceValue(Fcell2, f.e), faceValue(Fcell2, f.n), faceValue(Fcell2, f.t),
                 faceValue(Fcell2, f.b));
    appendFaceLines(out, c);
    appendInvApLine(out, "invAp", c);
    writeBlock(out);
}

// Every suspicious cell in the range gets its own block. The first one turns F183 from 1 into 99,
// but the loop goes on, so later cells are still dumped before the driver can stop.
void writePressureCorrectionDebug() {
    // The loop reads these two arrays directly, without the null test of cellValue.
    if (!Cf || !Cap) return;
    const int first = std::max(FirstCell, 1), last = std::min(LastCell, NoCells);
    for (int c = first; c <= last; ++c) {
        // Either condition is enough: Cf = -250000 with Cap = 2 is dumped, and so is Cf = 50 with
        // Cap = 0.0005. A zero or negative Cap counts too.
        if (!(std::fabs(Cf[c]) > 100000.0 || Cap[c] < 0.001)) continue;
        std::string out;
        appendReport(out, "Debug, Pressure-correction, l=%d\n", c);
        appendEquationLines(out, c);
        appendFaceLines(out, c);
        appendInvApLine(out, "Neigbours+l invAp", c);
        writeBlock(out);
        // The water-flow driver stops with its debug stop at 99.
        if (F183 == 1) F183 = 99;
    }
}

void writeBugtrapTrekant(int c, int innerIteration) {
    if (!isCell(c)) return;
    // The faces in the order s e n w b t, the cells in the order p e n w s.
    const int faces[6] = {Csurfs[c], Csurfe[c], Csurfn[c], Csurfw[c], Csurfb[c], Csurft[c]};
    // Index 0 is the cell itself; the top and bottom neighbours are left out.
    const int cells[5] = {c, Ccelle[c], Ccelln[c], Ccellw[c], Ccells[c]};
    std::string out;
    appendReport(out, "\nBugtrap - trekant, Iter = %d, InnerIter = %d, Cellno = %d\n", Iter.load(), innerIteration,
                 c);
    appendReport(out, "Cpres_res: %lf, MaxResidual[4]: %lf, Ctrekant: %d\n", cellValue(Cpres_res, c),
                 maxResidual(EquationPressure), Ctrekant ? Ctrekant[c] : 0);
    appendReport(out, "Croughness: %lf\n", cellValue(Croughness, c));
    appendReport(out, "Geometry: Cdistances: %lf %lf %lf\n", cellValue(Cidist, c), cellValue(Cjdist, c),
                 cellValue(Ckdist, c));
    appendReport(out, "Geometry: Careas: %lf %lf %lf\n", cellValue(Careax, c), cellValue(Careay, c),
                 cellValue(Careaz, c));
    // Written out in full because the lambda below takes arrays of double only.
    appendReport(out, "Geometry: Fflagflow (senwbt): %d %d %d %d %d %d\n", faceValue(Fflagflow, faces[0]),
                 faceValue(Fflagflow, faces[1]), faceValue(Fflagflow, faces[2]), faceValue(Fflagflow, faces[3]),
                 faceValue(Fflagflow, faces[4]), faceValue(Fflagflow, faces[5]));
    // Prints one face array in the order of `faces`. The format must hold exactly six %lf, as
    // nothing checks it against the arguments.
    auto six = [&](const char* format, const double* a) {
        appendReport(out, format, faceValue(a, faces[0]), faceValue(a, faces[1]), faceValue(a, faces[2]),
                     faceValue(a, faces[3]), faceValue(a, faces[4]), faceValue(a, faces[5]));
    };
    six("Geometry: Fareas: %lf %lf %lf %lf %lf %lf\n", Farea);
    six("Surface fluxes: %lf %lf %lf %lf %lf %lf\n", Fflux);
    six("Surface vec_x: %lf %lf %lf %lf %lf %lf\n", FvecX);
    six("Surface vec_y: %lf %lf %lf %lf %lf %lf\n", FvecY);
    six("Surface vec_z: %lf %lf %lf %lf %lf %lf\n", FvecZ);
    // The same for cell arrays in the order of `cells`, with five %lf. A missing array prints as
    // zeros, so the line layout stays the same.
    auto five = [&](const char* format, const double* a) {
        appendReport(out, format, cellValue(a, cells[0]), cellValue(a, cells[1]), cellValue(a, cells[2]),
                     cellValue(a, cells[3]), cellValue(a, cells[4]));
    };
    five("Pressures(penws): %lf %lf %lf %lf %lf\n", Pres);
    five("Velocities,x: %lf %lf %lf %lf %lf\n", Cxvel);
    five("Velocities,y: %lf %lf %lf %lf %lf\n", Cyvel);
    five("Velocities,z: %lf %lf %lf %lf %lf\n", Czvel);
    five("Cpres_res: %lf %lf %lf %lf %lf\n", Cpres_res);
    five("CinvAp: %lf %lf %lf %lf %lf\n", CinvAp);
    writeBlock(out);
}
